#include "common/registry_key.h"

const char* GetUtilityRegistryKey() {
    return "Software\\Ostravine\\Scanner";
}
