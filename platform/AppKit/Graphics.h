// The drawing half of the AppKit stand-in: geometry, colour, paths, canvas, gradients, shadows,
// text and bitmaps.
#pragma once

#include <AppKit/BezierPath.h>
#include <AppKit/Bitmap.h>
#include <AppKit/Canvas.h>
#include <AppKit/Color.h>
#include <AppKit/DrawingRecorder.h>
#include <AppKit/Font.h>
#include <AppKit/Geometry.h>
#include <AppKit/Gradient.h>
#include <AppKit/Shadow.h>
