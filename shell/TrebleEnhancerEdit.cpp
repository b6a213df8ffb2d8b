// Editor-owning effect. Until the editor exists the effect runs without one.
#include "TrebleEnhancerEdit.h"

TrebleEnhancerEdit::TrebleEnhancerEdit(audioMasterCallback master) : TrebleEnhancer(master) {}

TrebleEnhancerEdit::~TrebleEnhancerEdit() = default;

void TrebleEnhancerEdit::setParameter(VstInt32 index, float value) { TrebleEnhancer::setParameter(index, value); }
