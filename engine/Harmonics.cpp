// The harmonics generator's output over a run: its filters run frame by frame in the block
// driver's loop (SectionSteps.h) and leave per frame the shaped term hs and the linear
// high-pass w of each channel; here they meet the Transients' output y and the output gain.
#include <emmintrin.h>

#include "Sections.h"

void Harmonics::output(const BlockConstants& k, const float* hw, const float* y, float* o, int n, int channels) {
  auto term = [&](__m128 hs, __m128 w, __m128 yv) { return Harmonics::term(k, hs, w, yv); };
  int i = 0;
  if (channels == 2) {
    // hw per frame: hs L, hs R, w L, w R.
    for (; i + 2 <= n; i += 2) {
      const __m128 a = _mm_load_ps(hw + 4 * i), b = _mm_load_ps(hw + 4 * i + 4);
      _mm_storeu_ps(o + 2 * i, term(_mm_movelh_ps(a, b), _mm_movehl_ps(b, a), _mm_loadu_ps(y + 2 * i)));
    }
    if (i < n) {
      const __m128 a = _mm_load_ps(hw + 4 * i);
      const __m128 yv = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(y + 2 * i)));
      _mm_storel_pi(reinterpret_cast<__m64*>(o + 2 * i), term(a, _mm_movehl_ps(a, a), yv));
    }
    return;
  }
  // hw: hs of every frame, then from kRunFrames on w.
  const float* w = hw + kRunFrames;
  for (; i + 4 <= n; i += 4) _mm_storeu_ps(o + i, term(_mm_load_ps(hw + i), _mm_load_ps(w + i), _mm_loadu_ps(y + i)));
  if (i < n) storeFew(o + i, term(loadFew(hw + i, n - i), loadFew(w + i, n - i), loadFew(y + i, n - i)), n - i);
}
