// The layout check finds the faults it is there for.
#include "layout_check.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace {

// Two 80-pixel buttons in a 200 by 100 window pass first. Each later step brings one fault, and
// EXPECT_NONFATAL_FAILURE demands a failure whose message contains the given text.
TEST(LayoutCheck, FindsOverlapsOverhangsAndCutCaptions) {
    QWidget window;
    window.setFixedSize(200, 100);
    auto* first = new QPushButton("OK", &window);
    first->setObjectName("first");
    first->setGeometry(10, 10, 80, 26);
    auto* second = new QPushButton("Cancel", &window);
    second->setObjectName("second");
    second->setGeometry(100, 10, 80, 26);
    window.show();
    ExpectSoundLayout(window, "layout_check_sound", QSize(200, 100));

    // The span 60 to 140 crosses the first button's 10 to 90.
    second->setGeometry(60, 10, 80, 26);
    EXPECT_NONFATAL_FAILURE(ExpectSoundLayout(window, "layout_check_overlap", QSize(200, 100)),
                            "first overlaps second");
    // The right edge at 150 + 80 = 230 passes the window's 200.
    second->setGeometry(150, 10, 80, 26);
    EXPECT_NONFATAL_FAILURE(ExpectSoundLayout(window, "layout_check_outside", QSize(200, 100)),
                            "second lies outside");
    // A width of 20 is less than the width of "Cancel" plus 8.
    second->setGeometry(100, 10, 20, 26);
    EXPECT_NONFATAL_FAILURE(ExpectSoundLayout(window, "layout_check_cut", QSize(200, 100)),
                            "second cuts its caption");
    second->setGeometry(100, 10, 80, 26);
    // The expected width of 300 misses the real 200; that message carries the shot name.
    EXPECT_NONFATAL_FAILURE(ExpectSoundLayout(window, "layout_check_size", QSize(300, 100)),
                            "layout_check_size");
}

// A wrapped caption fits when its lines fit the label's height, however
// wide its text is on one line.
TEST(LayoutCheck, WrappedCaptionsFitByTheirHeight) {
    QWidget window;
    window.setFixedSize(200, 100);
    auto* wrapped = new QLabel("A description long enough to need three or four lines here", &window);
    wrapped->setObjectName("wrapped");
    wrapped->setWordWrap(true);
    // heightForWidth(120) gives the label exactly the height its wrapped lines need, so it passes.
    wrapped->setGeometry(10, 10, 120, wrapped->heightForWidth(120));
    window.show();
    ExpectSoundLayout(window, "layout_check_wrapped", QSize(200, 100));
    // Eighteen pixels hold fewer lines than the text wraps to at this width, so the check fails.
    wrapped->setGeometry(10, 10, 120, 18);
    EXPECT_NONFATAL_FAILURE(ExpectSoundLayout(window, "layout_check_wrapped_cut", QSize(200, 100)),
                            "wrapped cuts its caption");
}

// A window with no children paints one colour and so counts as blank.
TEST(LayoutCheck, FindsABlankPicture) {
    QWidget window;
    window.setFixedSize(50, 50);
    window.show();
    EXPECT_NONFATAL_FAILURE(ExpectSoundLayout(window, "layout_check_blank", QSize(50, 50)), "is blank");
}

}  // namespace
