#include "platform/ui/UINavigationBarAppearance.h"

namespace platform {

UINavigationBarAppearance::Proxy& UINavigationBarAppearance::appearanceProxy() {
    static Proxy proxy;
    return proxy;
}

}  // namespace platform
