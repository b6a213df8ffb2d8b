// A host gone wild, for the random-request test and the dispatcher fuzzer: every opcode
// with random indices, values and opt, each pointer of the type its request takes (or
// null), text buffers of exactly the size the interface gives them with guard bytes after,
// interleaved with blocks of 0..4096 frames and random parameter values.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "vst/TavExtensions.h"
#include "host/VstHost.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test for address_sanitizer sits in its own nested #if because a compiler without
// __has_feature could not parse the call, even behind a && on the same line.
#define TAV_STORM_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(TAV_STORM_ASAN)
#define TAV_STORM_ASAN 1
#endif
#if defined(TAV_STORM_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace reliability {

// Where the storm's choices come from: a seeded generator or a fuzzer's input.
class Entropy {
 public:
  virtual ~Entropy() = default;
  // The one source of randomness: the other draws are computed from these words, so the same
  // sequence of words replays the same choices.
  virtual uint64_t bits() = 0;
  // False once a fuzzer's input is used up.
  virtual bool more() { return true; }

  // Zero for n gives 0 without drawing a word, which also avoids a division by zero. Otherwise the
  // result lies in 0..n-1.
  uint32_t below(uint32_t n) { return n ? (uint32_t)(bits() % n) : 0; }
  bool chance(uint32_t percent) { return below(100) < percent; }
  // Uses the top 24 bits, which a float holds exactly. The largest result is (2^24 - 1) / 2^24, so
  // 1.0 itself does not come out.
  float unit() { return (float)(bits() >> 40) / (float)(1ull << 24); }

  float anyFloat() {
    switch (below(12)) {
      case 0: return std::numeric_limits<float>::quiet_NaN();
      case 1: return -std::numeric_limits<float>::quiet_NaN();
      case 2: return std::numeric_limits<float>::infinity();
      case 3: return -std::numeric_limits<float>::infinity();
      // At most 1000 times the smallest subnormal, far below the 8388608 times at which normal
      // floats begin, so the product stays subnormal.
      case 4: return std::numeric_limits<float>::denorm_min() * (float)(1 + below(1000));
      case 5: return below(2) ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
      case 6: return -0.0f;
      case 7: {
        // Any 32-bit pattern, NaNs with odd payloads included; memcpy reinterprets the bits
        // without breaking the aliasing rules.
        const uint32_t b = (uint32_t)bits();
        float f;
        std::memcpy(&f, &b, 4);
        return f;
      }
      // The cast to int comes before the subtraction, since unsigned arithmetic would wrap below
      // zero. The range is -2.00 to 1.99.
      case 8: return (float)((int)below(400) - 200) * 0.01f;  // a little outside 0..1
      default: return unit();
    }
  }

  VstInt32 anyIndex() {
    switch (below(8)) {
      case 0: return std::numeric_limits<VstInt32>::min();
      case 1: return std::numeric_limits<VstInt32>::max();
      case 2: return (VstInt32)(uint32_t)bits();
      case 3: return kTavVendorCode;
      // Half of the draws land here, in -2..41. That covers the parameters 0..22 and the programs
      // 0..31 and steps over both ends of each range.
      default: return (VstInt32)below(44) - 2;
    }
  }

  VstIntPtr anyValue() {
    switch (below(9)) {
      case 0: return std::numeric_limits<VstIntPtr>::min();
      case 1: return std::numeric_limits<VstIntPtr>::max();
      case 2: return (VstIntPtr)bits();
      // Widened before the addition: with a 64-bit VstIntPtr this is 2147483648, the first value
      // that changes sign when cut down to 32 bits.
      case 3: return (VstIntPtr)std::numeric_limits<VstInt32>::max() + 1;
      case 4: return std::numeric_limits<VstInt32>::min();
      case 5: return (VstIntPtr)below(5) - 1;
      default: return (VstIntPtr)below(4200) - 10;
    }
  }
};

// A host buffer of exactly `size` bytes followed by guard bytes. Under AddressSanitizer the
// guard is poisoned, so any access past the end stops the run where it happens; otherwise the
// guard's pattern is checked afterwards.
class GuardedBuffer {
 public:
  // The pattern check sees only writes that land within these 32 bytes; a write further out passes
  // it unnoticed.
  static constexpr size_t kGuard = 32;
  static constexpr unsigned char kGuardByte = 0xA5;
  // Neither this nor the guard byte is zero, so terminated() on a buffer with the default fill
  // finds only a zero that was written later, and a stray terminator in the guard shows up.
  static constexpr unsigned char kFillByte = 0x5A;

  // Zero for n is allowed: the guard then begins at the very first byte, so whatever the callee
  // writes there counts as an overrun.
  explicit GuardedBuffer(size_t n, unsigned char fill = kFillByte) : size(n), storage(new unsigned char[n + kGuard]) {
    std::memset(storage.get(), fill, n);
    std::memset(storage.get() + n, kGuardByte, kGuard);
#if defined(TAV_STORM_ASAN)
    // Poisoned only after the pattern has been written, because AddressSanitizer would report the
    // memset itself otherwise.
    ASAN_POISON_MEMORY_REGION(storage.get() + n, kGuard);
#endif
  }
  ~GuardedBuffer() {
#if defined(TAV_STORM_ASAN)
    // The destructor body runs before storage frees the array, so the memory goes back to the
    // allocator without the manual poison.
    ASAN_UNPOISON_MEMORY_REGION(storage.get() + size, kGuard);
#endif
  }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  char* text() { return reinterpret_cast<char*>(storage.get()); }
  void* data() { return storage.get(); }
  size_t bytes() const { return size; }

  // Compares the guard with its pattern. Under AddressSanitizer the guard has to be opened for
  // reading first and closed again afterwards, so that later requests on the same buffer are still
  // caught.
  bool guardIntact() const {
#if defined(TAV_STORM_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(storage.get() + size, kGuard);
#endif
    bool intact = true;
    // Goes through the whole guard without an early return, so the poisoning below is reached
    // after a mismatch too.
    for (size_t i = 0; i < kGuard; ++i) intact = intact && storage[size + i] == kGuardByte;
#if defined(TAV_STORM_ASAN)
    ASAN_POISON_MEMORY_REGION(storage.get() + size, kGuard);
#endif
    return intact;
  }
  // The fill has to be the one given to the constructor. A callee that writes that same byte value
  // goes unseen, which matters most for buffers filled with 0.
  bool untouched(unsigned char fill = kFillByte) const {
    for (size_t i = 0; i < size; ++i)
      if (storage[i] != fill) return false;
    return true;
  }
  // The search is bounded by size, so an unterminated text does not lead it into the guard.
  bool terminated() const { return std::memchr(storage.get(), 0, size) != nullptr; }

 private:
  size_t size;
  std::unique_ptr<unsigned char[]> storage;
};

// What a storm saw. Everything but the counts of calls, blocks and instances is a finding.
struct StormTally {
  long requests = 0, blocks = 0, frames = 0, parameterSets = 0, instances = 0;
  long guardOverruns = 0;        // a byte past a host buffer changed
  long unterminatedTexts = 0;    // a text request left no terminator inside its buffer
  long touchedOnRefusal = 0;     // a request with a bad index wrote into the buffer
  long wrongAnswers = 0;         // a request whose answer is fixed answered something else
  std::vector<std::string> firstFindings;

  long findings() const { return guardOverruns + unterminatedTexts + touchedOnRefusal + wrongAnswers; }
  // Takes the counter by reference so that the count and its text are recorded together. The count
  // goes on after the list is full: 25 findings give a count of 25 and 20 texts.
  void note(long& counter, const std::string& what) {
    ++counter;
    if (firstFindings.size() < 20) firstFindings.push_back(what);
  }
};

// Holds one effect instance at a time. step() picks an action by weight; request() builds the
// pointer argument that fits the opcode, dispatches it and compares buffer and answer with what is
// fixed for that opcode. Deviations go into the tally and the storm carries on, so one run can
// report several.
class HostStorm {
 public:
  HostStorm(Entropy& source, vsthost::Library::Entry effectEntry, vsthost::HostConfig hostConfig = {})
      : rng(source), entry(effectEntry), config(hostConfig) {
    recreate();
  }

  // The pointer goes stale as soon as recreate() replaces the instance, which a step may do on
  // effClose. Fetch it again after stepping.
  vsthost::Plugin* plugin() { return fx.get(); }
  const StormTally& tally() const { return counts; }

  // One host action: mostly a request, sometimes a block, a parameter change or a new instance.
  void step() {
    if (!fx) return;
    // Out of 1000 picks, 20 run a block, 80 set a parameter, 10 read one, and the other 890 send a
    // request.
    const uint32_t pick = rng.below(1000);
    if (pick < 20) {
      block();
    } else if (pick < 100) {
      const VstInt32 index = rng.chance(90) ? (VstInt32)rng.below(23) : rng.anyIndex();
      fx->setParameter(index, rng.anyFloat());
      ++counts.parameterSets;
    } else if (pick < 110) {
      const VstInt32 index = rng.anyIndex();
      const float v = fx->parameter(index);
      // Only the out-of-range answer is fixed. A valid parameter may hold any float the storm has
      // set, and a NaN for a bad index is counted because it compares unequal to zero.
      if ((index < 0 || index > 22) && v != 0.0f) counts.note(counts.wrongAnswers, "getParameter out of range");
    } else {
      // Normally opcodes 0..81; one time in a hundred the offset moves the opcode to -100..-19,
      // which no interface request uses.
      request((VstInt32)rng.below(82) - (rng.chance(1) ? 100 : 0));
    }
  }

  void request(VstInt32 opcode) {
    ++counts.requests;
    const VstInt32 index = rng.anyIndex();
    const VstIntPtr value = rng.anyValue();
    const float opt = rng.anyFloat();
    const std::string where = "opcode " + std::to_string(opcode) + " index " + std::to_string(index);
    // Sends a request that fills a text buffer. With indexChecked set, a bad index has to leave
    // the buffer as it was. Otherwise the text may be left out altogether, but once something is
    // written a terminator must lie inside the buffer. A null pointer leaves b untouched and so
    // passes these checks.
    auto textOut = [&](size_t size, bool indexChecked, bool indexValid) {
      GuardedBuffer b(size);
      const VstIntPtr answer = fx->dispatch(opcode, index, value, rng.chance(3) ? nullptr : b.data(), opt);
      (void)answer;
      if (!b.guardIntact()) counts.note(counts.guardOverruns, where);
      if (indexChecked && !indexValid && !b.untouched()) counts.note(counts.touchedOnRefusal, where);
      if ((!indexChecked || indexValid) && !b.untouched() && !b.terminated())
        counts.note(counts.unterminatedTexts, where);
    };
    const bool parameterIndex = index >= 0 && index < 23;
    switch (opcode) {
      // effClose is not dispatched from here. One time in twenty the instance is replaced through
      // recreate(); the other times the request is merely counted.
      case effClose:
        // Ends this instance; the storm goes on with a new one now and then.
        if (rng.chance(5)) recreate();
        return;
      case effGetProgramName:
        return textOut(kVstMaxProgNameLen, false, true);
      // Has fixed answers, unlike the other text requests: 1 with a terminated name for programs
      // 0..31, and 0 with an untouched buffer for any other index. A wrong answer is counted
      // together with the text fault, not under wrongAnswers.
      case effGetProgramNameIndexed: {
        GuardedBuffer b(kVstMaxProgNameLen);
        const VstIntPtr answer = fx->dispatch(opcode, index, value, b.data(), opt);
        if (!b.guardIntact()) counts.note(counts.guardOverruns, where);
        const bool valid = index >= 0 && index < 32;
        if (!valid && (answer != 0 || !b.untouched())) counts.note(counts.touchedOnRefusal, where);
        if (valid && (answer != 1 || !b.terminated())) counts.note(counts.unterminatedTexts, where);
        return;
      }
      case effSetProgramName:
      case effCanDo:
      case effString2Parameter: {
        // Terminated texts of any length, as hosts send them.
        std::string text(rng.below(rng.chance(10) ? 300 : 30), 'x');
        // Gives characters 32..126, so no zero can end the text early.
        for (char& c : text) c = (char)(32 + rng.below(95));
        // Sized to the text and its terminator, so an effect that reads on past the terminator
        // lands in the guard at once.
        GuardedBuffer b(text.size() + 1);
        std::memcpy(b.data(), text.c_str(), text.size() + 1);
        const VstIntPtr answer = fx->dispatch(opcode, index, value, rng.chance(3) ? nullptr : b.data(), opt);
        if (!b.guardIntact()) counts.note(counts.guardOverruns, where);
        // effSetProgramName is exempt because its answer is not fixed here; the other two have to
        // answer 0 for these random texts.
        if (opcode != effSetProgramName && answer != 0) counts.note(counts.wrongAnswers, where);
        return;
      }
      case effGetParamLabel:
      case effGetParamName:
        return textOut(kVstMaxNameLen, true, parameterIndex);
      case effGetParamDisplay:
        return textOut(kVstMaxParamStrLen + 1, true, parameterIndex);
      case effGetEffectName:
        return textOut(kVstMaxEffectNameLen, false, true);
      case effGetVendorString:
      case effGetProductString:
        return textOut(kVstMaxVendorStrLen, false, true);
      case effGetErrorText:
        return textOut(256, false, true);
      case effShellGetNextPlugin:
        return textOut(kVstMaxNameLen, false, true);
      case effGetInputProperties:
      case effGetOutputProperties: {
        // Zero-filled, so the check below must ask for untouched(0); the default fill would report
        // a buffer nobody wrote to.
        GuardedBuffer b(sizeof(VstPinProperties), 0);
        const VstIntPtr answer = fx->dispatch(opcode, index, value, rng.chance(3) ? nullptr : b.data(), opt);
        if (!b.guardIntact()) counts.note(counts.guardOverruns, where);
        if ((index < 0 || index > 1) && (answer != 0 || !b.untouched(0)))
          counts.note(counts.touchedOnRefusal, where);
        return;
      }
      case effEditGetRect: {
        // Starts at the sentinel rather than null, so an effect that answers nonzero without
        // setting the pointer still leaves a valid address to read.
        ERect* rect = reinterpret_cast<ERect*>(&sentinel);
        const VstIntPtr answer = fx->dispatch(opcode, index, value, rng.chance(3) ? nullptr : &rect, opt);
        // Reading the whole record lets a sanitizer notice when the effect hands out a rectangle
        // that no longer exists.
        if (answer && rect) readAll(rect, sizeof(ERect));
        return;
      }
      case effEditOpen:
        // A window handle: headless (null) only, as a host without a display would open it.
        fx->dispatch(opcode, index, value, nullptr, opt);
        return;
      case effEditDraw: {
        ERect r{0, 0, 272, 622};
        fx->dispatch(opcode, index, value, rng.chance(50) ? nullptr : &r, opt);
        return;
      }
      case effGetChunk: {
        void* chunk = &sentinel;
        const VstIntPtr answer = fx->dispatch(opcode, index, value, rng.chance(3) ? nullptr : &chunk, opt);
        // For this request the answer is a byte count, so 0 means that no chunk was offered.
        if (answer != 0) counts.note(counts.wrongAnswers, where);
        return;
      }
      case effSetChunk: {
        const size_t n = rng.below(600);
        GuardedBuffer b(n, (unsigned char)rng.bits());
        // Passes n instead of the random value: the value tells the effect how many bytes it may
        // read, and a random one would permit reads beyond the buffer.
        const VstIntPtr answer = fx->dispatch(opcode, index, (VstIntPtr)n, rng.chance(3) ? nullptr : b.data(), opt);
        if (!b.guardIntact()) counts.note(counts.guardOverruns, where);
        if (answer != 0) counts.note(counts.wrongAnswers, where);
        return;
      }
      case effProcessEvents: {
        struct {
          VstInt32 numEvents;
          VstIntPtr reserved;
          void* events[2];
        } events{0, 0, {nullptr, nullptr}};
        const VstIntPtr answer = fx->dispatch(opcode, index, value, rng.chance(3) ? nullptr : &events, opt);
        if (answer != 0) counts.note(counts.wrongAnswers, where);
        return;
      }
      case effSetSpeakerArrangement: {
        // Input and output arrangements; both zeroed records of the interface's size.
        GuardedBuffer in(904, 0), out(904, 0);
        const bool give = rng.chance(50);
        // The input arrangement travels as an address inside value. The random value must not be
        // used here, because the effect could take it for a pointer. One draw decides for both, so
        // they are given or withheld together.
        fx->dispatch(opcode, index, give ? (VstIntPtr)in.data() : 0, give ? out.data() : nullptr, opt);
        if (!in.guardIntact() || !out.guardIntact()) counts.note(counts.guardOverruns, where);
        return;
      }
      case effGetSpeakerArrangement: {
        void* in = nullptr;
        void* out = nullptr;
        const bool give = rng.chance(50);
        fx->dispatch(opcode, index, give ? (VstIntPtr)&in : 0, give ? &out : nullptr, opt);
        return;
      }
      case effGetParameterProperties: {
        GuardedBuffer b(152, 0);
        const VstIntPtr answer = fx->dispatch(opcode, index, value, rng.chance(3) ? nullptr : b.data(), opt);
        if (!b.guardIntact()) counts.note(counts.guardOverruns, where);
        if (answer != 0) counts.note(counts.wrongAnswers, where);
        return;
      }
      case effVendorSpecific:
        return vendorRequest(index, value, opt, where);
      case effGetVu:
        if (fx->dispatch(opcode, index, value, nullptr, opt) != 0) counts.note(counts.wrongAnswers, where);
        return;
      case effIdentify:
        if (fx->dispatch(opcode, index, value, nullptr, opt) != kEffectIdentify)
          counts.note(counts.wrongAnswers, where);
        return;
      case effGetVstVersion:
        if (fx->dispatch(opcode, index, value, nullptr, opt) != 2) counts.note(counts.wrongAnswers, where);
        return;
      case effCanBeAutomated:
      case effKeysRequired:
      case effGetNumProgramCategories:
      case effGetVendorVersion:
        if (fx->dispatch(opcode, index, value, nullptr, opt) != 1) counts.note(counts.wrongAnswers, where);
        return;
      case effGetProgram: {
        const VstIntPtr p = fx->dispatch(opcode, index, value, nullptr, opt);
        // Holds whatever program numbers the storm has sent before: a refused change must leave
        // the current program within 0..31.
        if (p < 0 || p > 31) counts.note(counts.wrongAnswers, where);
        return;
      }
      // Half of the requests carry a rate from 8000 to 387000 in steps of 1000, the other half any
      // float at all.
      case effSetSampleRate:
        // Now and then a sane rate again, so that the storm does not stay at a broken one.
        fx->dispatch(opcode, index, value, nullptr, rng.chance(50) ? 8000.0f + 1000.0f * (float)rng.below(380) : opt);
        return;
      case effGetMidiProgramName:
      case effGetCurrentMidiProgram:
      case effGetMidiProgramCategory:
      case effGetMidiKeyName:
      case effBeginLoadBank:
      case effBeginLoadProgram: {
        // Records the effect does not know: zeroed, of a generous size, or null.
        GuardedBuffer b(256, 0);
        fx->dispatch(opcode, index, value, rng.chance(50) ? nullptr : b.data(), opt);
        if (!b.guardIntact()) counts.note(counts.guardOverruns, where);
        return;
      }
      default:
        // Requests without a pointer (or whose pointer the interface leaves unused).
        fx->dispatch(opcode, index, value, nullptr, opt);
        return;
    }
  }

  // Runs one block of 0..4096 frames. The samples that come out are not judged, because inputs and
  // parameters may themselves be NaN or infinite; faults show as crashes or sanitizer reports.
  void block() {
    const int32_t n = (int32_t)rng.below(4097);
    std::vector<float> inL(n), inR(n), outL(n), outR(n);
    // Chosen once per block, so a block has one character: silence, noise, arbitrary floats, or,
    // for both 3 and 4, a square wave.
    const uint32_t kind = rng.below(5);
    for (int32_t i = 0; i < n; ++i) {
      switch (kind) {
        case 0: inL[i] = inR[i] = 0.0f; break;
        case 1: inL[i] = 2.0f * rng.unit() - 1.0f, inR[i] = 2.0f * rng.unit() - 1.0f; break;
        case 2: inL[i] = rng.anyFloat(), inR[i] = rng.anyFloat(); break;
        // The sign flips every 64 frames, giving a full-scale square wave with a period of 128
        // frames and the right channel inverted.
        default: inL[i] = (i & 64) ? 1.0f : -1.0f, inR[i] = -inL[i]; break;
      }
      // Some frames start at 0.25 because process() adds to the output buffer by VST 2 convention,
      // so its old content matters.
      outL[i] = outR[i] = rng.chance(50) ? 0.0f : 0.25f;
    }
    const bool inPlace = rng.chance(25);
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    // In place, the outputs are the very input arrays, so an effect that writes a frame before
    // reading it would lose its input.
    float** outputs = inPlace ? in : out;
    if (rng.chance(50))
      fx->processReplacing(in, outputs, n);
    else
      fx->process(in, outputs, n);
    ++counts.blocks;
    counts.frames += n;
  }

 private:
  void recreate() {
    // The old instance is destroyed before the next is created. Assigning directly would let the
    // two overlap for a moment.
    fx.reset();
    fx = vsthost::Plugin::create(entry, config);
    ++counts.instances;
    // One instance in five is left unopened, so requests and blocks also reach an effect that has
    // not seen effOpen.
    if (fx && rng.chance(80)) fx->open();
  }

  void vendorRequest(VstInt32 index, VstIntPtr value, float opt, const std::string& where) {
    // Mostly 1..4, to hit the effect's own requests often; the rest use the random value, which
    // can still match one of them.
    const VstIntPtr request = rng.chance(80) ? (VstIntPtr)(1 + rng.below(4)) : value;
    switch (request) {
      case kTavRenderEditor: {
        // Most with the editor's size, some with another size the effect must refuse.
        const bool exact = rng.chance(80);
        const int32_t w = exact ? 622 : (int32_t)rng.below(700), h = exact ? 272 : (int32_t)rng.below(300);
        // Sized from the claimed width and height, 676736 bytes for 622 by 272, so drawing the
        // full picture into a smaller one runs into the guard. The factors are widened to size_t
        // before multiplying.
        GuardedBuffer b(size_t(w) * size_t(h) * 4, 0);
        TavEditorPixels pixels{reinterpret_cast<uint32_t*>(b.data()), w, h};
        fx->dispatch(effVendorSpecific, rng.chance(90) ? kTavVendorCode : index, request, &pixels, opt);
        if (!b.guardIntact()) counts.note(counts.guardOverruns, where + " render");
        return;
      }
      case kTavEditorMouse: {
        // The second value runs from -40 to 659 and the third from -30 to 309, so positions fall
        // outside the 622 by 272 editor on all four sides.
        TavEditorMouse m{(int32_t)rng.below(4), (int32_t)rng.below(700) - 40, (int32_t)rng.below(340) - 30,
                         (int32_t)rng.below(8), (int32_t)rng.below(8)};
        fx->dispatch(effVendorSpecific, rng.chance(90) ? kTavVendorCode : index, request, &m, opt);
        return;
      }
      case kTavIndicatorFlags: {
        // Room for exactly two floats; a third one would be written into the guard.
        GuardedBuffer b(2 * sizeof(float), 0);
        fx->dispatch(effVendorSpecific, rng.chance(90) ? kTavVendorCode : index, request, b.data(), opt);
        if (!b.guardIntact()) counts.note(counts.guardOverruns, where + " flags");
        return;
      }
      default: {
        // Someone else's vendor request: a generous zeroed record or null.
        GuardedBuffer b(256, 0);
        fx->dispatch(effVendorSpecific, index, request, rng.chance(50) ? nullptr : b.data(), opt);
        if (!b.guardIntact()) counts.note(counts.guardOverruns, where + " foreign");
        return;
      }
    }
  }

  static void readAll(const void* p, size_t n) {
    // volatile keeps the compiler from dropping the reads, whose result nobody uses.
    volatile unsigned char sink = 0;
    const unsigned char* bytes = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) sink = sink ^ bytes[i];
    (void)sink;
  }

  // Held by reference, so the source must outlive the storm.
  Entropy& rng;
  vsthost::Library::Entry entry;
  vsthost::HostConfig config;
  std::unique_ptr<vsthost::Plugin> fx;
  StormTally counts;
  // A valid address for pointers the effect is expected to overwrite or ignore.
  uint64_t sentinel = 0;
};

}  // namespace reliability
