// The layout check every form test runs on its windows: grabs the window into
// a PNG beside the test output and checks its size, that visible controls lie
// inside their parents, that visible siblings do not overlap, that captions
// fit and that the picture is not blank.
#pragma once

#include <QSize>
#include <string>

class QWidget;

// Adds a test failure for each fault found; shotName names the PNG.
void ExpectSoundLayout(QWidget& window, const std::string& shotName, QSize expectedSize);
