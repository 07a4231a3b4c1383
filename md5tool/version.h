#pragma once
// PINDLOW_VERSION_STR comes from the build ("major.minor.revision").
