#include "Pause.h"

#include <thread>

namespace ortavo {

void Pause(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

}  // namespace ortavo
