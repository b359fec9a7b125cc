// Build step: decodes the icon's PNGs into a C++ source of pixel arrays (iconimages.h), so that
// the program carries its icon ready to show.
//
//   kevrane-iconpixels OUTPUT.cpp IMAGE.png...
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdio>
#include <string>

namespace {

// Writes one image as the text of an array definition named by its index, the same index main()
// puts in the table. It goes through constScanLine() row by row and reads each pixel as a 32-bit
// QRgb, so the image must already be in a 32-bit format.
std::string arrayOf(const QImage &image, int index)
{
    std::string text = "const std::uint32_t kPixels" + std::to_string(index) + "[] = {";
    // An entry takes 13 characters and the terminator, such as " 0xffff0000u,", so 14 of the 16
    // bytes.
    char value[16];
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        text += "\n   ";
        for (int x = 0; x < image.width(); ++x) {
            std::snprintf(value, sizeof value, " 0x%08xu,", static_cast<unsigned>(row[x]));
            text += value;
        }
    }
    return text + "\n};\n\n";
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp IMAGE.png...\n", argv[0]);
        return 2;
    }
    std::string arrays;
    std::string table;
    for (int index = 0; index < argc - 2; ++index) {
        const QString path = QString::fromLocal8Bit(argv[index + 2]);
        // An unreadable file gives a null image, which stays null through the conversion and is
        // caught below.
        const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (image.isNull() || image.width() != image.height()) {
            std::fprintf(stderr, "%s: not a square image\n", argv[index + 2]);
            return 1;
        }
        arrays += arrayOf(image, index);
        // A third image of 32 x 32 pixels adds "{32, kPixels2},".
        table +=
            "    {" + std::to_string(image.width()) + ", kPixels" + std::to_string(index) + "},\n";
    }
    // The arrays come before the table, whose entries name them.
    const std::string source = "// Generated from the icon's PNGs by kevrane-iconpixels.\n"
                               "#include \"iconimages.h\"\n\n"
                               "namespace {\n\n" +
                               arrays + "const kevrane::IconImage kImages[] = {\n" + table +
                               "};\n\n"
                               "} // namespace\n\n"
                               "std::span<const kevrane::IconImage> kevrane::iconImages()\n"
                               "{\n    return kImages;\n}\n";
    QFile output(QString::fromLocal8Bit(argv[1]));
    // Opened only once every image has decoded, so a bad one leaves an earlier output untouched.
    // QFile buffers writes, so flush() is needed to bring out a late failure.
    if (!output.open(QIODevice::WriteOnly) ||
        output.write(source.data(), static_cast<qint64>(source.size())) !=
            static_cast<qint64>(source.size()) ||
        !output.flush()) {
        std::fprintf(stderr, "%s: cannot write\n", argv[1]);
        return 1;
    }
    return 0;
}
