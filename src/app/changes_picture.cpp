#include "app/changes_picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <cstring>

#include "check/change_map.h"
#include "check/patch_files.h"
#include "check/relief.h"
#include "common/file.h"
#include "patch/patch_kind.h"

namespace tavrinel::app {
namespace {

QRgb colour_of(check::Rgb rgb) { return qRgb(rgb.r, rgb.g, rgb.b); }

}  // namespace

ChangesPicture changes_picture(const patch::RunRequest& request, unsigned scale) {
  const patch::KindFiles statics = patch::kind_files(patch::statics_kind(), request);
  const patch::KindFiles map = patch::kind_files(patch::map_kind(), request);
  if (map.patched_data.empty()) throw common::FileError("The settings name no patched map");
  check::HeightGrid heights;
  {
    common::InputFile file(map.patched_data);
    heights = check::read_heights(file, scale);
  }
  const check::ChangeMap changes = check::read_change_map(map.switched_on ? map.patch : "",
                                                          statics.switched_on ? statics.patch : "");
  const check::RgbImage rgb = check::render_relief(heights, changes);
  QImage image(static_cast<int>(rgb.width), static_cast<int>(rgb.height), QImage::Format_RGB888);
  for (std::uint32_t y = 0; y < rgb.height; ++y) {
    std::memcpy(image.scanLine(static_cast<int>(y)),
                rgb.pixels.data() + std::size_t{y} * rgb.width * 3, std::size_t{rgb.width} * 3);
  }
  const check::ChangeCounts counts = check::count_changes(changes);
  return {std::move(image),
          {{colour_of(check::kMapChangeColour), counts.map_only},
           {colour_of(check::kStaticsChangeColour), counts.statics_only},
           {colour_of(check::kBothChangeColour), counts.both}}};
}

QImage picture_with_key(const ChangesPicture& picture) {
  QFont font = QGuiApplication::font();
  font.setPixelSize(12);
  const QFontMetrics metrics(font);
  constexpr int kMargin = 8;
  const int line = metrics.height() + 6;
  const int box = metrics.height() - 2;
  const QImage& map = picture.image;
  QImage keyed(map.width(), map.height() + 2 * line + kMargin, QImage::Format_RGB888);
  keyed.fill(Qt::white);
  QPainter painter(&keyed);
  painter.drawImage(0, 0, map);
  painter.setFont(font);
  painter.setPen(Qt::black);
  const int top = map.height() + kMargin / 2;
  int x = kMargin;
  for (const ui::KeyRow& row : ui::key_rows(picture.legend)) {
    const QRect swatch(x, top + (line - box) / 2, box, box);
    painter.fillRect(swatch, QColor(row.colour));
    x = swatch.right() + 5;
    const int advance = metrics.horizontalAdvance(row.text);
    painter.drawText(QRect(x, top, advance, line), Qt::AlignLeft | Qt::AlignVCenter, row.text);
    x += advance + 3 * kMargin;
  }
  painter.drawText(QRect(kMargin, top + line, map.width() - 2 * kMargin, line),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(ui::kMultiNote));
  return keyed;
}

void save_changes_picture(const patch::RunRequest& request, const QString& path) {
  const std::string name = path.toStdString();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!picture_with_key(changes_picture(request, 1)).save(&buffer, "PNG")) {
    throw common::FileError("Cannot create file " + name);
  }
  const std::vector<common::FileId> keep_out = patch::run_file_ids(request);
  common::OutputFile file(name, keep_out);
  file.write({reinterpret_cast<const std::uint8_t*>(png.constData()),
              static_cast<std::size_t>(png.size())});
  file.commit();
}

}  // namespace tavrinel::app
