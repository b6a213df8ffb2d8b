// `tavl snapshot`: the plug-in's editor drawn headless into a PNG, through the plug-in's own
// vendor-specific requests (no window system needed).
#include <memory>

#include "cli/Cli.h"
#include "cli/OutputFile.h"
#include "cli/PluginSession.h"
#include "cli/Picture.h"
#include "cli/Snapshot.h"
#include "vst/TavExtensions.h"

namespace tavl {

namespace {

// Opens the editor without a parent window at the scale asked for (as a host for large screens
// asks it), optionally clicks the logo, and copies its pixels at the size the plug-in reports.
bool drawEditor(PluginSession& session, bool about, int scale, std::unique_ptr<Picture>& out, std::string& reason) {
  vsthost::Plugin& plugin = session.plugin();
  // Said even at 1, so that the picture does not follow the display's settings.
  plugin.dispatch(effVendorSpecific, kVstScaleRequestIndex, kVstScaleRequestValue, nullptr, float(scale));
  ERect* rect = nullptr;
  if (plugin.dispatch(effEditGetRect, 0, 0, &rect) != 1 || !rect) {
    reason = "the plug-in has no editor";
    return false;
  }
  const int width = rect->right - rect->left, height = rect->bottom - rect->top;
  plugin.dispatch(effEditOpen, 0, 0, nullptr);
  if (about) {
    // The about box opens with a click on the logo at the bottom centre.
    TavEditorMouse click{0, width / 2 - 11, height - 10, 1, 0};
    plugin.dispatch(effVendorSpecific, kTavVendorCode, kTavEditorMouse, &click);
    click.type = 2;
    plugin.dispatch(effVendorSpecific, kTavVendorCode, kTavEditorMouse, &click);
  }
  plugin.dispatch(effEditIdle);
  auto picture = std::make_unique<Picture>(width, height);
  TavEditorPixels request{picture->pixels.data(), width, height};
  const bool drawn = plugin.dispatch(effVendorSpecific, kTavVendorCode, kTavRenderEditor, &request) == 1;
  plugin.dispatch(effEditClose);
  if (!drawn) {
    reason = "the plug-in does not draw its editor headless";
    return false;
  }
  out = std::move(picture);
  return true;
}

bool snapshotTo(PluginSession& session, bool about, int scale, const std::string& pngPath, std::string& reason) {
  std::unique_ptr<Picture> picture;
  if (!drawEditor(session, about, scale, picture, reason)) return false;
  writePicture(*picture, pngPath);
  return true;
}

int snapshot(const Args& args) {
  args.expectPositional(1, 1, "OUT.png");
  checkOutputPath(args.positional()[0], "", args.flag("force"));
  checkExtension(args.positional()[0], ".png", "the snapshot");
  PluginSession session(locatePlugin(args), vsthost::HostConfig{});
  const int scale = args.getInt("scale", 1, 1, 2);
  session.applyOptions(args);
  std::string reason;
  if (!snapshotTo(session, args.flag("about"), scale, args.positional()[0], reason))
    throw CliError("snapshot: " + reason, 2);
  return 0;
}

}  // namespace

bool writeEditorSnapshot(const std::string& pluginPath, const std::string& pngPath, std::string& reason) {
  try {
    PluginSession session(pluginPath, vsthost::HostConfig{});
    return snapshotTo(session, false, 1, pngPath, reason);
  } catch (const CliError& error) {
    reason = error.what();
    return false;
  }
}

const Command& snapshotCommand() {
  static const Command command{"snapshot", "draw the plug-in's editor into a PNG",
                               "Usage: tavl snapshot OUT.png [options]\n\n"
                               "Draws the plug-in's editor window (622 x 272) into a PNG, without a display.\n\n"
                               "Options:\n"
                               "  --program N|NAME   show program N (0..31) or NAME\n"
                               "  --preset FILE      load a program (.fxp) or bank (.fxb) file first\n"
                               "  --set NAME=VALUE   change a parameter first, as in `tavl render` (repeatable)\n"
                               "  --about            show the about box open\n"
                               "  --scale 1|2        the normal size (1), or twice it as on a large screen (2: 1244 x 544)\n"
                               "  --force            replace an existing OUT.png\n"
                               "  --plugin PATH      the plug-in library\n",
                               withCommonOptions({{"program", "N|NAME"},
                                                  {"preset", "FILE"},
                                                  {"set", "NAME=VALUE", true},
                                                  {"about", nullptr},
                                                  {"scale", "1|2"},
                                                  {"force", nullptr}}),
                               snapshot};
  return command;
}

}  // namespace tavl
