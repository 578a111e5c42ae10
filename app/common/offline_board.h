#pragma once

namespace nestbay {

// NESTBAY_OFFLINE_BOARD=0 switches off keeping the last answers and pictures, and drawing the
// stored board from them while the service is away. Read at each call, so tests can switch it.
bool offlineBoardEnabled();

}  // namespace nestbay
