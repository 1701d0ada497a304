// The tool palette without memory for its tools: error 17 names the tool,
// and nothing the palette announced to vuvuDOD is left behind. The program's
// non-throwing allocation is replaced here so a test can make it fail.
#include "riri3z/panels/toolpalette.h"
#include "tests/riri3z/panels/linkcapture.h"

#include <new>
#include <string>

namespace {
// Non-throwing allocations still to succeed before one fails; -1 lets every
// one succeed.
int gSucceedBeforeFailing = -1;
} // namespace

void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (gSucceedBeforeFailing == 0) {
    gSucceedBeforeFailing = -1;
    return nullptr;
  }
  if (gSucceedBeforeFailing > 0) --gSucceedBeforeFailing;
  try {
    return ::operator new(n);
  } catch (const std::bad_alloc&) {
    return nullptr; // what the non-throwing form answers
  }
}

namespace {

class ToolAllocTest : public LinkCapture {
protected:
  void SetUp() override {
    LinkCapture::SetUp();
    ForgetToolTakeBacks();
    twstubs::SetCatalogue(riri3ZCatalogue);
    twstubs::SetProgramName("riri3Z");
  }
  void TearDown() override {
    gSucceedBeforeFailing = -1;
    twstubs::SetCatalogue(vuvuDODCatalogue);
    twstubs::SetProgramName("vuvuDOD");
    LinkCapture::TearDown();
  }
  static ToolPalette_c* Make() { return new ToolPalette_c(nullptr, nullptr); }
};

TEST_F(ToolAllocTest, APaletteWithoutMemoryForATool) {
  gSucceedBeforeFailing = 2;
  try {
    delete Make();
    FAIL() << "no error";
  } catch (ToolAllocError_c& e) {
    EXPECT_EQ(e.GetCode(), 17);
    EXPECT_EQ(e.GetFacility(), 10);
    EXPECT_STREQ(e.GetMessage(), "Unable to allocate memory for Screen Tool ColorBar Tool");
    e.Report();
  }
  gSucceedBeforeFailing = -1;
  ASSERT_EQ(twstubs::Messages().size(), 1u);
  EXPECT_EQ(twstubs::Messages()[0].text, "riri3Z: Unable to allocate memory for Screen Tool ColorBar Tool\n");
  // The two tools announced before are destroyed again, by the ids vuvuDOD
  // gives them.
  std::vector<MessageRecord> sent = Sent();
  ASSERT_EQ(Types(sent), (std::vector<int32_t>{MSG_TOOL_CREATE, MSG_TOOL_CREATE}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[1].Payload())), "Annotate Tool");
  EXPECT_TRUE(TakeBackToolAdded(Back(BACK_TOOL_ADDED, {"Center Tool", 3})));
  EXPECT_TRUE(TakeBackToolAdded(Back(BACK_TOOL_ADDED, {"Annotate Tool", 4})));
  ExpectSame(Sent(), Expect({{MSG_TOOL_DESTROY, {3}}, {MSG_TOOL_DESTROY, {4}}}));
}

TEST_F(ToolAllocTest, AToolAddedWithoutMemory) {
  std::unique_ptr<ToolPalette_c> palette(Make());
  Sent();
  gSucceedBeforeFailing = 0;
  ToolEntry extra{"Probe Tool", 5, "1040", 1, false};
  EXPECT_THROW(palette->AddTool(extra), ToolAllocError_c);
  gSucceedBeforeFailing = -1;
  EXPECT_EQ(palette->Tools().size(), 4u);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(palette->AddTool(extra), 5);
  EXPECT_EQ(Types(Sent()), std::vector<int32_t>{MSG_TOOL_CREATE});
}

} // namespace
