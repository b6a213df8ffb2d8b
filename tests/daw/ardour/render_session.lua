-- Headless session: a stereo bus playing the test signal through the plug-in, exported to a
-- 32-bit float WAV file. Reads its settings from the Lua file named by TAV_DAW_SETTINGS and
-- writes what it saw to settings.report, one "key value" line each.

local settings = dofile (os.getenv ("TAV_DAW_SETTINGS"))
local report = assert (io.open (settings.report, "w"))
local function say (key, value) report:write (key, " ", tostring (value), "\n"); report:flush () end
local function mark (text)
	-- Lines in the trace log (when there is one) that show where each phase begins.
	local path = os.getenv ("TAV_TRACE_LOG")
	if path and path ~= "" then local f = io.open (path, "a"); f:write ("# ", text, "\n"); f:close () end
end
local function fail (text) say ("error", text); report:close (); print ("render_session: " .. text); os.exit (3) end
-- Waits until the engine has run two more cycles, so that a cycle that was running when the
-- caller changed something has ended (bounded at 30 s; a loaded machine can be slow).
local function let_cycles_pass ()
	local since = AudioEngine:processed_samples ()
	local waited = 0
	while AudioEngine:processed_samples () < since + 2 * Session:get_block_size () and waited < 30000 do
		ARDOUR.LuaAPI.usleep (10000)
		waited = waited + 10
	end
end

ARDOUR.config ():set_hide_dummy_backend (false)
if AudioEngine:set_backend ("None (Dummy)", "", "") == nil then fail ("no dummy back end") end
if create_session (settings.session_dir, "render", settings.rate) == nil then fail ("cannot create the session") end
say ("rate", Session:nominal_sample_rate ())

local routes = Session:new_audio_route (2, 2, nil, 1, "Render", ARDOUR.PresentationInfo.Flag.AudioBus,
                                        ARDOUR.PresentationInfo.max_order)
if routes:size () ~= 1 then fail ("cannot create the bus") end
local bus = routes:front ()
-- The bus stays off while the plug-in is added and set, so that no cycle runs the plug-in
-- while it changes; switching the bus on switches the plug-in off and on, and from there its
-- history up to the export is what the source's counters report. (Stopping the engine
-- instead is not reliable: Ardour 7.3 sometimes fails to restart it and crashes in the export.)
bus:set_active (false, nil)
let_cycles_pass ()

local source = ARDOUR.LuaAPI.new_luaproc (Session, "TAV Raw Source")
if source:isnil () then fail ("the raw source script is missing") end
if bus:add_processor_by_index (source, 0, nil, true) ~= 0 then fail ("cannot add the raw source") end

mark ("add plug-in")
local plugin_type = settings.plugin_type == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.LXVST
local fx = ARDOUR.LuaAPI.new_plugin (Session, settings.plugin_name, plugin_type, "")
if fx:isnil () then fail ("Ardour does not know the plug-in " .. settings.plugin_name) end
if bus:add_processor_by_index (fx, 1, nil, true) ~= 0 then fail ("cannot add the plug-in") end
local plugin = fx:to_insert ():plugin (0)
say ("plugin_name", plugin:name ())
say ("plugin_maker", plugin:maker ())
say ("plugin_id", plugin:unique_id ())

local order = {}
local i = 0
while true do
	local p = bus:nth_processor (i)
	if p:isnil () then break end
	order[#order + 1] = p:display_name ()
	i = i + 1
end
say ("processors", table.concat (order, "|"))

-- The signal, as raw little-endian float frames, into the source's shared memory.
local file = assert (io.open (settings.input, "rb"))
local data = file:read ("a")
file:close ()
local frames = #data // 8
local shm = source:to_insert ():plugin (0):to_luaproc ():shmem ()
local left = shm:to_float (8):array ()
local right = shm:to_float (8 + frames):array ()
for f = 1, frames do
	left[f], right[f] = string.unpack ("<ff", data, (f - 1) * 8 + 1)
end
shm:atomic_set_int (5, settings.block)
shm:atomic_set_int (0, frames)
say ("frames", frames)

if settings.preset then
	mark ("load preset")
	local preset = plugin:preset_by_label (settings.preset)
	if not preset then fail ("no preset named " .. settings.preset) end
	say ("preset_uri", preset.uri)
	if not plugin:load_preset (preset) then fail ("cannot load preset " .. settings.preset) end
end
for _, p in ipairs (settings.params) do
	mark ("set parameter " .. p[1])
	if not ARDOUR.LuaAPI.set_processor_param (fx, p[1], p[2]) then fail ("cannot set parameter " .. p[1]) end
end

-- What Ardour shows: the name it read and the value it holds, for every parameter.
for index = 0, settings.num_params - 1 do
	local value = ARDOUR.LuaAPI.get_processor_param (fx, index)
	say ("param", string.format ("%d %a %s", index, value, plugin:parameter_label (index)))
end

mark ("bus on")
bus:set_active (true, nil)
if not bus:active () then fail ("cannot switch the bus on") end
say ("block", Session:get_block_size ())
-- The plug-in's delay as Ardour read it from the plug-in, and the bus's once Ardour has
-- worked it out: the export's pre-roll depends on it. The bus is switched on by the process
-- thread, which flushes the plug-ins and takes up the delay in its first cycles; the export
-- must not start before that, or it plans its pre-roll without the delay.
local latency = fx:signal_latency ()
local waited = 0
while (bus:signal_latency () ~= latency or shm:atomic_get_int (1) < 4) and waited < 30000 do
	ARDOUR.LuaAPI.usleep (10000)
	waited = waited + 10
end
if shm:atomic_get_int (1) < 4 then fail ("the bus ran no cycles after it was switched on") end
if bus:signal_latency () ~= latency then
	fail (string.format ("the bus's latency stayed %d, the plug-in's is %d", bus:signal_latency (), latency))
end
say ("latency", latency)

mark ("export")
local export = Session:simple_export ()
if not export:set_preset (settings.export_preset) then fail ("no export preset " .. settings.export_preset) end
-- The signal and as many frames again as the delay, so that its end comes out too.
export:set_range (0, frames + latency)
export:set_folder (settings.export_dir)
export:set_name ("render")
if not export:check_outputs () then fail ("the export has no outputs") end
local exported = export:run_export ()
mark ("exported")
say ("exported", exported and 1 or 0)
say ("cycles_before_roll", shm:atomic_get_int (2))
say ("rolling_cycles", shm:atomic_get_int (3))
say ("odd_cycle", shm:atomic_get_int (4))
say ("done", 1)
report:close ()

-- Ardour 7.3 can abort in teardown when Lua collects export objects: keep them and leave here.
-- The bus goes off first, and the cycle that may still be running it ends: exiting frees the
-- LV2 world while the process thread may still be running the bus's LV2 plug-ins.
KEEP = { export, fx, source }
bus:set_active (false, nil)
let_cycles_pass ()
os.exit (0)
