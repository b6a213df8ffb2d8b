// About box drawing: the panel, then four lines stepped down from the text origin.
#include "controls/CAboutView.h"

// Paints the open about box, in an order that matters: the base class draws first, then the text
// goes on top of it. At value 0 draw returns at once, which keeps the closed box invisible.
const char* const CAboutView::kLines[4] = {
    "TAV Lustrance v1.0",
    "(c) TAV audio developers, all rights reserved",
    "www.tav-audio.invalid",
    "VST PlugIn Technology by Steinberg",
};

CAboutView::CAboutView(const CRect& clickRect, CControlListener* owner, long viewTag, CBitmap* panel,
                       const CRect& panelRect, const CPoint& panelOffset, const CPoint& origin)
    : CSplashScreen(clickRect, owner, viewTag, panel, panelRect, panelOffset), textOrigin(origin) {}

void CAboutView::draw(CDrawContext* context) {
  if (getValue() == 0.f) return;
  CSplashScreen::draw(context);

  const struct {
    int step, font;
    CColor color;
  } lines[4] = {
      {0, 4, {45, 45, 120}},
      {18, 4, {45, 45, 120}},
      {18, 4, {45, 45, 120}},
      {26, 5, {60, 60, 60}},
  };
  CRect line(0, 0, getWidth(), 15);
  line.offset(displayRect.left + textOrigin.x, displayRect.top + textOrigin.y);
  for (int i = 0; i < 4; ++i) {
    // Each step adds to the ones before, so the lines start 0, 18, 36 and 62 below the text
    // origin; changing one step moves every later line.
    line.offset(0, lines[i].step);
    context->setFont(lines[i].font);
    context->setFontColor(lines[i].color);
    context->drawString(kLines[i], line, false, 1);
  }
}
