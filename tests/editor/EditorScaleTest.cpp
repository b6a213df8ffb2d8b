// The editor at the scale a host asks for (its scale request through effVendorSpecific), as the
// host sees it: the size effEditGetRect reports, the pictures and clicks at that size, and a
// request while the window is open. Through the test host and the built plug-in.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/Parameters.h"
#include "tests/support/EditorRequests.h"
#include "tests/support/PluginFixture.h"
#include "vst/TavExtensions.h"

using namespace testing_support;

namespace {

bool renders(vsthost::Plugin& plugin, int width, int height) {
  std::vector<uint32_t> pixels((size_t)width * height);
  TavEditorPixels request{pixels.data(), width, height};
  return plugin.dispatch(effVendorSpecific, kTavVendorCode, kTavRenderEditor, &request) == 1;
}

std::vector<std::pair<VstInt32, VstIntPtr>> sizeRequests(vsthost::Plugin& plugin) {
  std::vector<std::pair<VstInt32, VstIntPtr>> sizes;
  for (const vsthost::HostCall& call : plugin.callsWith(audioMasterSizeWindow))
    sizes.push_back({call.index, call.value});
  return sizes;
}

const std::pair<int, int> kOnce{622, 272}, kTwice{1244, 544};

}  // namespace

TEST(EditorScale, TheHostsFactorGivesTheSizeItIsTold) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const struct {
    float factor;
    VstIntPtr answer;
    std::pair<int, int> size;
  } cases[] = {
      {1.0f, 1, kOnce}, {2.0f, 1, kTwice}, {1.25f, 1, kOnce},  {1.49f, 1, kOnce}, {1.5f, 1, kTwice}, {3.0f, 1, kTwice},
      {0.5f, 1, kOnce}, {0.0f, 0, kTwice}, {-2.0f, 0, kTwice}, {nan, 0, kTwice},  {inf, 0, kTwice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.factor);
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin);
    ASSERT_EQ(askScale(*plugin, 2.0f), 1);  // refused factors leave this one in place
    EXPECT_EQ(askScale(*plugin, c.factor), c.answer);
    EXPECT_EQ(editorSize(*plugin), c.size);
    // The window opens at that size, and the picture comes at it alone.
    ASSERT_EQ(plugin->dispatch(effEditOpen, 0, 0, nullptr), 1);
    EXPECT_TRUE(renders(*plugin, c.size.first, c.size.second));
    EXPECT_FALSE(
        renders(*plugin, c.size == kOnce ? kTwice.first : kOnce.first, c.size == kOnce ? kTwice.second : kOnce.second));
    EXPECT_EQ(editorSize(*plugin), c.size);
    EXPECT_TRUE(sizeRequests(*plugin).empty());  // the host was told the size before it opened
    plugin->dispatch(effEditClose);
  }
  // A request of another kind is not a scale request.
  auto plugin = makePlugin();
  const auto before = editorSize(*plugin);
  EXPECT_EQ(plugin->dispatch(effVendorSpecific, kVstScaleRequestIndex, 0, nullptr, before == kOnce ? 2.0f : 1.0f), 0);
  EXPECT_EQ(editorSize(*plugin), before);
}

TEST(EditorScale, ARequestWhileOpenRebuildsTheWindowAndAsksTheHostToResize) {
  auto plugin = makePlugin();
  ASSERT_TRUE(plugin);
  ASSERT_EQ(askScale(*plugin, 1.0f), 1);
  ASSERT_EQ(plugin->dispatch(effEditOpen, 0, 0, nullptr), 1);
  plugin->setParameter(kProcess, 1.0f);
  plugin->clearCalls();

  ASSERT_EQ(askScale(*plugin, 2.0f), 1);
  EXPECT_EQ(sizeRequests(*plugin), (std::vector<std::pair<VstInt32, VstIntPtr>>{{1244, 544}}));
  EXPECT_EQ(editorSize(*plugin), kTwice);
  EXPECT_TRUE(renders(*plugin, 1244, 544));
  askScale(*plugin, 2.0f);  // the same again changes nothing
  EXPECT_EQ(sizeRequests(*plugin).size(), 1u);

  // Clicks come in the window's pixels: the Output PROCESS button (541, 230, 589, 252) at twice.
  for (int32_t type : {0, 2}) {
    TavEditorMouse click{type, 2 * 565, 2 * 241, 1, 0};
    ASSERT_EQ(plugin->dispatch(effVendorSpecific, kTavVendorCode, kTavEditorMouse, &click), 1);
  }
  EXPECT_EQ(plugin->parameter(kProcess), 0.0f);

  ASSERT_EQ(askScale(*plugin, 1.0f), 1);
  EXPECT_EQ(sizeRequests(*plugin), (std::vector<std::pair<VstInt32, VstIntPtr>>{{1244, 544}, {622, 272}}));
  EXPECT_EQ(editorSize(*plugin), kOnce);
  EXPECT_TRUE(renders(*plugin, 622, 272));
  plugin->dispatch(effEditClose);
}
