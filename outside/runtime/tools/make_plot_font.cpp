// Writes the model runtime's built-in plot font (tqrt_plot_font.inc): the printable ASCII characters
// and the Cyrillic letters of Windows-1251 as one-bit bitmaps, rendered once from DejaVu Sans Mono
// without anti-aliasing. The font is the plot's fallback when FreeType or a font file is missing at
// run time, so it is data in the runtime, not a file it reads. Not part of the build; run by hand:
//   g++ -std=c++20 -fPIC make_plot_font.cpp $(pkg-config --cflags --libs Qt6Gui) -o make_plot_font
//   QT_QPA_PLATFORM=offscreen ./make_plot_font /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf \
//       ../src/tqrt_plot_font.inc [preview.png]
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 6, kHeight = 11, kBaseline = 8, kPixelSize = 10;

std::vector<char32_t> Characters() {
  std::vector<char32_t> chars;
  for (char32_t c = 0x20; c < 0x7F; ++c) chars.push_back(c);
  for (char32_t c = 0x410; c <= 0x44F; ++c) chars.push_back(c);
  chars.push_back(0x401);  // Ё
  chars.push_back(0x451);  // ё
  return chars;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_plot_font <font.ttf> <output.inc> [preview.png]\n");
    return 2;
  }
  const int id = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[1]));
  if (id < 0) return 1;
  QFont font(QFontDatabase::applicationFontFamilies(id).front());
  font.setPixelSize(kPixelSize);
  font.setStyleStrategy(QFont::NoAntialias);
  font.setHintingPreference(QFont::PreferFullHinting);
  const std::vector<char32_t> chars = Characters();
  std::FILE* out = std::fopen(argv[2], "w");
  if (!out) return 1;
  std::fprintf(
      out,
      "{ The built-in plot font, written by tools/make_plot_font.cpp from DejaVu Sans Mono: per character\n"
      "  its code point and %d rows of %d bits, the top row first, the leftmost pixel the highest bit. }\n"
      "const\n  BuiltinGlyphWidth = %d;\n  BuiltinGlyphHeight = %d;\n  BuiltinGlyphCount = %zu;\n"
      "  BuiltinGlyphs: array[0..BuiltinGlyphCount - 1] of record Code: Word; Rows: array[0..%d] of Byte; end = (\n",
      kHeight, kWidth, kWidth, kHeight, chars.size(), kHeight - 1);
  QImage preview(kWidth * 32, kHeight * int((chars.size() + 31) / 32), QImage::Format_RGB32);
  preview.fill(Qt::white);
  for (std::size_t k = 0; k < chars.size(); ++k) {
    QImage cell(kWidth, kHeight, QImage::Format_RGB32);
    cell.fill(Qt::white);
    {
      QPainter p(&cell);
      p.setFont(font);
      p.setPen(Qt::black);
      p.drawText(0, kBaseline, QString::fromUcs4(&chars[k], 1));
    }
    std::fprintf(out, "    (Code: $%04X; Rows: (", unsigned(chars[k]));
    for (int y = 0; y < kHeight; ++y) {
      unsigned bits = 0;
      for (int x = 0; x < kWidth; ++x)
        if (qGray(cell.pixel(x, y)) < 128) {
          bits |= 0x80u >> x;
          preview.setPixel(int(k % 32) * kWidth + x, int(k / 32) * kHeight + y, qRgb(0, 0, 0));
        }
      std::fprintf(out, "$%02X%s", bits, y + 1 < kHeight ? ", " : "");
    }
    std::fprintf(out, "))%s\n", k + 1 < chars.size() ? "," : "");
  }
  std::fprintf(out, "  );\n");
  std::fclose(out);
  if (argc > 3) preview.scaled(preview.size() * 4).save(QString::fromLocal8Bit(argv[3]));
  return 0;
}
