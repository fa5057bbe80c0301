// Imaging annotations (TIFF tag 32932) as vector objects and back, and
// drawn onto a bitmap through a vector view.
#pragma once

class TIEBitmap;
class TIEImagingAnnot;
class TVivezUzVect;

// One object per annotation of a kind a view can show (added on top).
void CopyToTVivezUzVect(const TIEImagingAnnot& Annot, TVivezUzVect* View);
// Replaces the annotations with one per object of a kind they can hold.
void CopyFromTVivezUzVect(TIEImagingAnnot& Annot, TVivezUzVect* View);
// The annotations drawn onto Bitmap (bitmap coordinates).
void ImagingAnnotDrawToBitmap(const TIEImagingAnnot& Annot, TIEBitmap* Bitmap, bool Antialias);
