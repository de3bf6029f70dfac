/*
 * Checks that VariableBinding ties the layout's USE and PAGENO controls to caller variables,
 * either in layout order or by name. ControlText formats the variable's current value by the
 * control's picture each time it is asked.
 */
#include "platform/print/variable_binding.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/print/layout_parser.h"

namespace platform::print {
namespace {

// Five controls take a variable: NO, NAME, the PAGENO control, AMOUNT and FREE. FIXED has literal
// text and takes none.
constexpr const char* kLayout = R"(
RESOURCE 'B' KEY 'B'
REPORT 'R' AT(0,0,6500,7000) FONT('DejaVu Sans',9,REGULAR)
  DETAIL ?D #1 HEIGHT(500)
    STRING ?NO    #2 AT(0,0,,) USE(NO) PIC('n05') LEFT
    STRING ?NAME  #3 AT(0,0,,) USE(NAME) PIC('s10') LEFT
    STRING ?FIXED #4 AT(0,0,,) TEXT('x') LEFT
  END
  FOOTER ?F #5 AT(0,0,100,100)
    STRING ?PAGE  #6 AT(0,0,,) PAGENO PIC('N3') LEFT
  END
  DETAIL ?E #7 HEIGHT(500)
    STRING ?AMOUNT #8 AT(0,0,,) USE(AMOUNT) PIC('nonsense') LEFT
    STRING ?FREE   #9 AT(0,0,,) USE(FREE) LEFT
  END
END
)";

TEST(VariableBindingTest, FormatsBoundVariablesByPicture) {
  LayoutResource res;
  ASSERT_EQ(ParseLayout(kLayout, &res, nullptr), 0);
  const ReportLayout& r = res.reports[0];
  int32_t no = 42;
  char name[10];
  std::memcpy(name, "Ann       ", 10);
  int32_t page_cell = 0;
  double amount = 2.5;
  int32_t free_value = 7;
  VariableBinding binding(r);
  // References are matched to the controls in layout order, so a count that differs from five is
  // refused with 1 and binds nothing usable.
  EXPECT_EQ(binding.BindInOrder({VarRef::Long(&no)}), 1);  // five places to fill
  ASSERT_EQ(binding.BindInOrder({VarRef::Long(&no), VarRef::String(name, 10), VarRef::Long(&page_cell),
                                 VarRef::Real(&amount), VarRef::Long(&free_value)}),
            0);
  EXPECT_EQ(binding.ControlText(*r.FindControl(2)), "00042");
  EXPECT_EQ(binding.ControlText(*r.FindControl(3)), "Ann       ");
  EXPECT_EQ(binding.ControlText(*r.FindControl(8)), "2.5");  // unknown picture: the plain value
  EXPECT_EQ(binding.ControlText(*r.FindControl(9)), "7");
  no = 7;  // the text is taken when asked, not when bound
  EXPECT_EQ(binding.ControlText(*r.FindControl(2)), "00007");
  // Binding by a name that no control uses returns 1.
  EXPECT_EQ(binding.Bind("NOSUCH", VarRef::Long(&no)), 1);
  VariableBinding empty(r);
  // A control that was never bound gives empty text.
  EXPECT_EQ(empty.ControlText(*r.FindControl(2)), "");
}

}  // namespace
}  // namespace platform::print
