// The dashboard launcher: hands the dashboard URL to the desktop opener.
#pragma once

namespace tovran {

class Printer;

void launchGui(Printer& out);

}  // namespace tovran
