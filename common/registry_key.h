// The utility's own registry key under the current user. The counter backup and the
// status companion's settings both live below it, so both programs name it here.
#pragma once

const char* GetUtilityRegistryKey();
