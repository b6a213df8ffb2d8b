ardour {
	["type"]    = "dsp",
	name        = "TAV Raw Source",
	category    = "Utility",
	license     = "MIT",
	author      = "TAV",
	description = [[Plays the stereo frames the session script leaves in shared memory, from transport position 0, and counts the cycles it runs.]]
}

-- Shared memory, in 32-bit words:
--   [0] frames of signal (set last by the session script)
--   [1] cycles run so far
--   [2] cycles run before the first rolling cycle (-1 until the transport rolls)
--   [3] cycles run while rolling
--   [4] frame count of the first cycle that was not [5] frames long (0: none)
--   [5] expected frames per cycle
--   [8 ..] left channel, then right channel
local kHeader = 8
local kCapacity = 48000 * 10

function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end

function dsp_init (rate)
	self:shmem ():allocate (kHeader + 2 * kCapacity)
	self:shmem ():clear ()
	self:shmem ():atomic_set_int (2, -1)
end

function dsp_run (ins, outs, n_samples)
	local shm = self:shmem ()
	local cycles = shm:atomic_get_int (1)
	shm:atomic_set_int (1, cycles + 1)
	local expected = shm:atomic_get_int (5)
	if expected > 0 and n_samples ~= expected and shm:atomic_get_int (4) == 0 then
		shm:atomic_set_int (4, n_samples)
	end
	for c = 1, #outs do ARDOUR.DSP.memset (outs[c], 0, n_samples) end

	local n = shm:atomic_get_int (0)
	if n <= 0 or not Session:transport_rolling () then return end
	if shm:atomic_get_int (2) < 0 then shm:atomic_set_int (2, cycles) end
	shm:atomic_set_int (3, shm:atomic_get_int (3) + 1)

	local pos = Session:transport_sample ()
	local first = math.max (pos, 0)
	local last = math.min (pos + n_samples, n)
	if last <= first then return end
	for c = 1, 2 do
		ARDOUR.DSP.copy_vector (outs[c]:offset (first - pos), shm:to_float (kHeader + (c - 1) * n + first), last - first)
	end
end
