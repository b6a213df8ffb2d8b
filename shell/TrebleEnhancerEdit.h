// The effect with its editor: every parameter change also reaches the editor.
#pragma once
#include "TrebleEnhancer.h"

class TrebleEnhancerEdit : public TrebleEnhancer {
 public:
  explicit TrebleEnhancerEdit(audioMasterCallback master);
  ~TrebleEnhancerEdit() override;

  void setParameter(VstInt32 index, float value) override;
};
