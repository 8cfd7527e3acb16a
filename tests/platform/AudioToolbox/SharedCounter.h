// Code shared by the test bundles through one static library: a
// function-local static that each bundle must keep to itself.
#pragma once

// The counter itself.
int& sharedCounter();
// Increments the counter and returns its new value.
int bumpSharedCounter();
// The address of the counter.
const void* sharedCounterAddress();
