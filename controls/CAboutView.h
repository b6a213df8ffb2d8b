// The about box: an invisible click area over the logo that opens a panel with the about
// bitmap and four centred lines of text; a click inside the panel closes it.
#pragma once
#include "toolkit/CSplashScreen.h"

class CAboutView : public CSplashScreen {
 public:
  CAboutView(const CRect& size, CControlListener* listener, long tag, CBitmap* bitmap, const CRect& displayRect,
             const CPoint& offset, const CPoint& textOrigin);

  void draw(CDrawContext* context) override;

  // The four lines the open panel shows.
  static const char* const kLines[4];

 private:
  CPoint textOrigin;
};
