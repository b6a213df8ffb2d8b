// Everything an editor built on the toolkit includes.
#pragma once
#include "CBitmap.h"
#include "CDrawContext.h"
#include "CFrame.h"
#include "CGeometry.h"
#include "CKnob.h"
#include "COnOffButton.h"
#include "CParamDisplay.h"
#include "CSplashScreen.h"
#include "CVerticalSlider.h"
#include "CView.h"
