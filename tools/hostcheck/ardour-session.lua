-- Drives headless Ardour (ardour7-lua) for tools/host-check's session-recall check.
--   ardour7-lua ardour-session.lua MODE DIR NAME TYPE PLUGIN TRACK PARAMS
-- MODE create: new session with a stereo track TRACK carrying the plug-in, PARAMS set, save.
--      add:    open the session, add another such track, save.
--      reload: open the session, print every track's plug-in values for the controls in PARAMS
--              ("VALUE track label value"), save again (the plug-in is asked for its state anew).
-- TYPE is LV2 or VST3; PLUGIN the LV2 URI or the VST3 name; PARAMS "Control=value;..." with the
-- names and values Ardour uses for the plug-in's controls (see control() below).
-- Prints "OK" last when everything worked.
local mode, dir, name, ptype, plugin, track, params = arg[1], arg[2], arg[3], arg[4], arg[5], arg[6], arg[7]

local function fail (msg) print ("ERROR " .. msg); os.exit (1) end

local types = { LV2 = ARDOUR.PluginType.LV2, VST3 = ARDOUR.PluginType.VST3 }

local wanted = {}
for label, value in string.gmatch (params or "", "([^=;]+)=([^;]+)") do
	wanted[#wanted + 1] = { label = label, value = tonumber (value) }
end

-- Every plug-in control Ardour made, by name: a VST3 parameter's name (values normalised 0..1),
-- or "property-URI:id" for the LV2's parameter properties (values in the parameter's units).
local function control (proc, name)
	local a = proc:to_automatable ()
	for prm in a:all_automatable_params ():iter () do
		local ac = a:automation_control (prm, false)
		if not ac:isnil () and ac:name () == name then return ac end
	end
	return nil
end

local function start_engine ()
	-- An empty client name makes a dummy JACK server drop the client.
	AudioEngine:set_backend ("JACK", "ardour-kelvane", "")
	if AudioEngine:start (false) ~= 0 then fail ("audio engine did not start") end
end

local function add_track (s)
	local tl = s:new_audio_track (2, 2, nil, 1, track, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	if tl:size () ~= 1 then fail ("no track") end
	local route = tl:front ()
	local proc = ARDOUR.LuaAPI.new_plugin (s, plugin, types[ptype], "")
	if proc:isnil () then fail ("plug-in " .. plugin .. " (" .. ptype .. ") not found") end
	if route:add_processor_by_index (proc, 0, nil, true) ~= 0 then fail ("plug-in not added") end
	for _, w in ipairs (wanted) do
		local ac = control (proc, w.label)
		if ac == nil then fail ("no control " .. w.label) end
		ac:set_value (w.value, PBD.GroupControlDisposition.NoGroup)
	end
	-- Let the engine run a few cycles: an LV2 property reaches the plug-in as a message in its
	-- next run() call, which only happens while the engine runs.
	ARDOUR.LuaAPI.usleep (500000)
	if not AudioEngine:running () then fail ("engine halted before the values reached the plug-in") end
end

local function save (s)
	if s:save_state ("", false, false, false, false, false) ~= 0 then fail ("save failed") end
end

start_engine ()
local s
if mode == "create" then
	s = create_session (dir, name, 48000)
	if s == nil then fail ("session not created") end
	add_track (s)
else
	s = load_session (dir, name)
	if s == nil then fail ("session not loaded") end
	if mode == "add" then add_track (s) end
end

if mode == "reload" then
	for route in s:get_routes ():iter () do
		local i = 0
		while true do
			local proc = route:nth_plugin (i)
			if proc:isnil () then break end
			print ("PLUGIN " .. route:name () .. " " .. proc:display_name ())
			for _, w in ipairs (wanted) do
				local ac = control (proc, w.label)
				if ac ~= nil then
					print (string.format ("VALUE %s %s %.6g", route:name (), w.label, ac:get_value ()))
				end
			end
			i = i + 1
		end
	end
end

save (s)
close_session ()
print ("OK")
