// What every Pelvor window process sets up before its first window: the Fusion style with
// the style sheet of the resources, and numbers written with "." whatever the user's locale.
#pragma once

class QApplication;

namespace pelvor {

void ConfigureApplication(QApplication& application);

} // namespace pelvor
