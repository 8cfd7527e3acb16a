// The Audio Unit (version 2) and Audio Component API of the platform stand-in.
#pragma once

#include <AudioToolbox/AUComponent.h>
#include <AudioToolbox/AudioComponent.h>
#include <AudioToolbox/AudioUnitProperties.h>
#include <AudioToolbox/AudioUnitUtilities.h>
#include <AudioToolbox/BundleLoader.h>
#include <AudioToolbox/CoreAudioTypes.h>
