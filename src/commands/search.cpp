// The search commands of the window.
#include "app/form1.h"

namespace tarvel {

// Ends the running walk (search, Expand all, file listing) at its next test of Running.
void Form1::Stop() { Running = false; }

}  // namespace tarvel
