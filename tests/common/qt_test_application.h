// The application object the widget tests run in: offscreen, with DejaVu Sans as the
// application font so that text metrics are the same on every machine. It exists from before
// the first test to after the last.
#pragma once

class QApplication;

namespace pelvor::test {

QApplication& TestApplication();

} // namespace pelvor::test
