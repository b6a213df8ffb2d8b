// The effect with its editor: every parameter change also reaches the editor.
#pragma once
#include "TrebleEnhancer.h"

class TrebleEnhancerEdit : public TrebleEnhancer {
 public:
  explicit TrebleEnhancerEdit(audioMasterCallback master);
  ~TrebleEnhancerEdit() override;

  void setParameter(VstInt32 index, float value) override;
  // Our own requests: the editor's pixels, mouse input, the indicator flags.
  VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
};
