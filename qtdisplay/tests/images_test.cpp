// The module's images as the display draws them: looked up by name, read again when re-registered.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPoint>

#include "images.h"
#include "runtime/images.h"

namespace qtdisplay {
namespace {

// Encodes a 4 by 4 square of one colour in memory. PNG is lossless, so a test can compare the
// colour it reads back for exact equality.
rt::Image Png(QColor colour) {
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  image.save(&out, "PNG");
  return {.format = "png", .bytes = bytes.toStdString()};
}

// Pixel (2, 2) lies inside the 4 by 4 square that Png makes. A null pixmap has no such pixel, so
// the first lookup is asserted before its colour is read.
QColor CentreOf(const QPixmap& pixmap) { return pixmap.toImage().pixelColor(2, 2); }

TEST(Images, AReRegisteredImageIsDrawnAnewAndAnUnregisteredOneIsGone) {
  rt::RegisterImage("prueba.ico", Png(Qt::red));
  ASSERT_FALSE(ImagePixmap("prueba.ico").isNull());
  EXPECT_EQ(CentreOf(ImagePixmap("PRUEBA.ICO")), QColor(Qt::red));  // names compare without case

  // The name is not unregistered in between, so a pixmap kept from the red lookups would fail the
  // next check.
  rt::RegisterImage("prueba.ico", Png(Qt::blue));
  EXPECT_EQ(CentreOf(ImagePixmap("prueba.ico")), QColor(Qt::blue));

  rt::UnregisterImage("prueba.ico");
  EXPECT_TRUE(ImagePixmap("prueba.ico").isNull());
  EXPECT_TRUE(ImageIcon("prueba.ico").isNull());
}

TEST(Images, ACursorPointsWithTheHotSpotItsImageNames) {
  rt::Image hand = Png(Qt::black);
  // The two coordinates differ, so swapping them would show.
  hand.hotX = 1;
  hand.hotY = 3;
  rt::RegisterImage("dedo.cur", hand);
  const auto cursor = ImageCursor("dedo.cur");
  ASSERT_TRUE(cursor.has_value());
  EXPECT_EQ(cursor->hotSpot(), QPoint(1, 3));
  rt::UnregisterImage("dedo.cur");
}

TEST(Images, BytesThatAreNoImageGiveNone) {
  // The format claims PNG but the bytes do not decode: the lookup must give a null pixmap.
  rt::RegisterImage("roto.ico", {.format = "png", .bytes = "no es una imagen"});
  EXPECT_TRUE(ImagePixmap("roto.ico").isNull());
  rt::UnregisterImage("roto.ico");
}

}  // namespace
}  // namespace qtdisplay
