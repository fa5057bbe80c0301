// The image view: content, zoom, scrolling, coordinates, painting.
#include <gtest/gtest.h>

#include <QWidget>

#include "imaging/core/iebitmap.h"
#include "imaging/view/vivezuzview.h"

TEST(VivezUzView, Constructs)
{
    QWidget host;
    host.resize(300, 200);
    auto* view = new TVivezUzView(&host);
    view->setGeometry(0, 0, 300, 200);
    host.show();
    EXPECT_EQ(view->GetLayersCount(), 1);
    EXPECT_TRUE(view->GetIsEmpty());
}
