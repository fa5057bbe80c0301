// A processing component attached to a bare image, counting its finish
// events and recording its progress, in a fresh temporary folder (undo
// snapshots live in files there; none may be left behind).
#pragma once

#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/proc/vivezuzproc.h"
#include "tests/imaging/core/tempfolder_fixture.h"

class ProcOpTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        proc.SetAttachedIEBitmap(&image);
        proc.SetUndoLimit(5);
        proc.OnFinishWork = [this](TObject*) { ++finished; };
        proc.OnProgress = [this](TObject*, int per) { progress.push_back(per); };
    }
    void TearDown() override
    {
        proc.ClearAllUndo();
        TempFolderTest::TearDown();
    }

    TIEBitmap image;
    TVivezUzProc proc;
    int finished = 0;
    std::vector<int> progress;
};
