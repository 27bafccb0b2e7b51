# Install rules and the Debian package.
#
# Layout under the install prefix (/usr for the package, /usr/local or a staging folder for
# tools/install):
#   lib/lv2/Kelvane.lv2/                                   the LV2 bundle
#   lib/vst3/Kelvane.vst3/                                 the VST3 bundle
#   bin/kelvane                                            the standalone app
#   bin/kelvane-render                                     the offline renderer
#   share/applications/audio.fennick.kelvane.desktop       menu entry for the standalone app
#   share/icons/hicolor/{scalable,256x256}/apps/kelvane.*  its icon
# LV2 and VST3 hosts on Linux look in lib/lv2 and lib/vst3 under /usr and /usr/local (not in the
# multiarch library folder), so those two are fixed rather than taken from GNUInstallDirs.

set(KV_INSTALL_LV2DIR "lib/lv2" CACHE STRING "LV2 bundle folder, relative to the install prefix")
set(KV_INSTALL_VST3DIR "lib/vst3" CACHE STRING "VST3 bundle folder, relative to the install prefix")
set(KV_PACKAGING_DIR "${CMAKE_SOURCE_DIR}/packaging/linux")

install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Kelvane_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>"
    DESTINATION "${KV_INSTALL_LV2DIR}" USE_SOURCE_PERMISSIONS)
install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Kelvane_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
    DESTINATION "${KV_INSTALL_VST3DIR}" USE_SOURCE_PERMISSIONS)
install(PROGRAMS "$<TARGET_FILE:Kelvane_Standalone>" DESTINATION bin RENAME kelvane)
if(TARGET kelvane-render)
    install(TARGETS kelvane-render RUNTIME DESTINATION bin)
endif()
install(FILES "${KV_PACKAGING_DIR}/audio.fennick.kelvane.desktop"
    DESTINATION share/applications)
install(FILES "${KV_PACKAGING_DIR}/kelvane.svg"
    DESTINATION share/icons/hicolor/scalable/apps)
install(FILES "${KV_PACKAGING_DIR}/kelvane-256.png"
    DESTINATION share/icons/hicolor/256x256/apps RENAME kelvane.png)

# The bundles and the standalone app are copied as files, which `--strip` (and CPack's stripping)
# does not touch: strip them here the same way as the installed targets.
set(KV_STRIP_CODE [[
    if(CMAKE_INSTALL_DO_STRIP)
        set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
        file(GLOB binaries
            "${root}/@KV_INSTALL_LV2DIR@/Kelvane.lv2/*.so"
            "${root}/@KV_INSTALL_VST3DIR@/Kelvane.vst3/Contents/*/*.so"
            "${root}/bin/kelvane")
        foreach(binary IN LISTS binaries)
            execute_process(COMMAND "@CMAKE_STRIP@" --strip-unneeded "${binary}" COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()
]])
string(CONFIGURE "${KV_STRIP_CODE}" KV_STRIP_CODE @ONLY)
install(CODE "${KV_STRIP_CODE}")

# Debian package: tools/package builds build/package/kelvane_<version>_amd64.deb. Its library
# dependencies are read from the binaries by dpkg-shlibdeps; the X11 libraries are loaded at run
# time by the framework (not linked), so they are listed by hand, and JACK, also loaded at run
# time, is recommended: the standalone app falls back to ALSA without it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvane)
set(CPACK_PACKAGE_VENDOR "Fennick")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo channel-strip audio effect (LV2, VST3, standalone)")
set(CPACK_PACKAGE_DESCRIPTION
"Kelvane is a stereo channel strip: saturation, EQ, filter, dynamics, delay and
reverb in an order you choose, framed by a utility section, input and output
trims, a latency-aligned dry mix, bypass and delta listening, four macros,
presets and A/B comparison.

This package holds the LV2 and VST3 plug-ins, the standalone application
(JACK or ALSA) and kelvane-render, an offline renderer.")
set(CPACK_PACKAGE_CONTACT "Fennick <kelvane@fennick.audio>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://fennick.audio")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack-0.125")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
