// The shared library of a layer's link check holds nothing of its own: it is
// the layer's static library linked whole (see LayerCheck.cmake).
