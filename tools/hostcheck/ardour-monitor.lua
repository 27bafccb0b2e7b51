-- Headless Ardour (ardour7-lua) as a live processor for tools/host-check's sound check:
--   ardour7-lua ardour-monitor.lua SESSION_DIR SECONDS
-- Makes a session with one stereo track "Strip" carrying the Kelvane VST3 (its sound comes from
-- the KV_PRESET/KV_PARAMS hooks), has the track monitor its input, prints READY and then keeps
-- the engine running for SECONDS while the caller plays into "Strip/audio_in 1|2" and records
-- "Strip/audio_out 1|2". The panner is bypassed so the track passes the plug-in's output as is.
-- Prints "OK" last when the engine ran throughout.
local dir, seconds = arg[1], tonumber (arg[2])
local function fail (msg) print ("ERROR " .. msg); os.exit (1) end

AudioEngine:set_backend ("JACK", "ardour-kelvane", "")
if AudioEngine:start (false) ~= 0 then fail ("audio engine did not start") end
local s = create_session (dir, "monitor", 48000)
if s == nil then fail ("session not created") end
local tl = s:new_audio_track (2, 2, nil, 1, "Strip", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tl:front ()
local proc = ARDOUR.LuaAPI.new_plugin (s, "Kelvane", ARDOUR.PluginType.VST3, "")
if proc:isnil () then fail ("Kelvane VST3 not found") end
if track:add_processor_by_index (proc, 0, nil, true) ~= 0 then fail ("plug-in not added") end
track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
track:panner_shell ():set_bypassed (true)
ARDOUR.LuaAPI.usleep (300000)
print ("READY")
io.stdout:flush ()
for i = 1, seconds * 20 do
	ARDOUR.LuaAPI.usleep (50000)
	if not AudioEngine:running () then fail ("engine halted") end
end
close_session ()
print ("OK")
