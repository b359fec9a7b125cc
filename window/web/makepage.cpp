// Writes the page from the shared table and names: index.html, with the window's title and its
// controls (ids, design-time texts, alignment, what a reader is told of each, tab order);
// layout.css, which places them at their design-time places, scaled in em to about the browser's
// font, until the module has fitted them to it exactly; and _headers, the page's
// Content-Security-Policy as the headers that hosts such as Netlify and Cloudflare Pages send.
// Run at build time under node.
//
// Usage: kevrane-makepage SITE_FOLDER

#include "appinfo.h"
#include "layout.h"

#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

namespace {

namespace layout = kevrane::layout;

// Scripts, styles, images and the module from the site alone; no inline script or style, no
// eval(). Compiling WebAssembly needs 'wasm-unsafe-eval', which allows nothing else.
constexpr std::string_view kPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; "
    "img-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'";

std::string escaped(std::string_view text)
{
    std::string html;
    for (const char c : text) {
        switch (c) {
        case '&':
            html += "&amp;";
            break;
        case '<':
            html += "&lt;";
            break;
        case '>':
            html += "&gt;";
            break;
        case '"':
            html += "&quot;";
            break;
        default:
            html += c;
        }
    }
    return html;
}

const char *alignment(layout::Align align)
{
    switch (align) {
    case layout::Align::Left:
        return "left";
    case layout::Align::Right:
        return "right";
    case layout::Align::Centre:
        break;
    }
    return "centre";
}

// How a reader tells the captions and their values: as the terms and definitions of a list, each
// value named by its caption.
std::string roleAttributes(const layout::Control &control)
{
    switch (control.role) {
    case layout::Role::Caption:
        return " role=\"term\"";
    case layout::Role::Value:
        return " role=\"definition\" aria-labelledby=\"" + std::string(control.caption->name) +
               "\"";
    case layout::Role::Button:
    case layout::Role::Sign:
        break;
    }
    return "";
}

std::string element(const layout::Control &control)
{
    const std::string id = control.name;
    const std::string classes = std::string("control ") + alignment(control.align);
    const std::string text = escaped(control.text);
    if (control.kind() == layout::Kind::Button) {
        // The one control that takes the focus, and has it when the page opens.
        return "<button id=\"" + id + "\" class=\"" + classes + "\" type=\"button\" autofocus>" +
               text + "</button>";
    }
    return "<div id=\"" + id + "\" class=\"" + classes + "\"" + roleAttributes(control) + ">" +
           text + "</div>";
}

// The design's twips in em: the fit rule scales the window by about 1.6 for the texts in a font
// of 16 px, the browsers' default.
std::string ems(int twips)
{
    constexpr int kTwipsPerEm = 150;
    const int hundredths = (twips * 100 + kTwipsPerEm / 2) / kTwipsPerEm;
    return std::to_string(hundredths / 100) + "." +
           std::to_string(100 + hundredths % 100).substr(1) + "em";
}

std::string page()
{
    std::string html = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content=")" +
                       escaped(kPolicy) + R"(">
<title>)" + escaped(kevrane::appinfo::kTitle) +
                       R"(</title>
<meta name="color-scheme" content="light dark">
<meta name="theme-color" content="#1f5fa8">
<link rel="manifest" href="manifest.webmanifest">
<link rel="icon" href="icons/32.png" sizes="32x32" type="image/png">
<link rel="apple-touch-icon" href="icons/192.png">
<link rel="stylesheet" href="page.css">
<link rel="stylesheet" href="layout.css">
<script type="module" src="page.js"></script>
</head>
<body>
<main id="KVform">
)";
    for (const layout::Control *control : layout::kControls) {
        html += element(*control) + "\n";
    }
    html += R"(</main>
<p id="message" role="alert" hidden></p>
<noscript><p>The calculator needs JavaScript and WebAssembly.</p></noscript>
</body>
</html>
)";
    return html;
}

std::string stylesheet()
{
    std::string css = "#KVform { width: " + ems(layout::kClientWidth) +
                      "; height: " + ems(layout::kClientHeight) + "; }\n";
    for (const layout::Control *control : layout::kControls) {
        const layout::Box &box = control->twips;
        css += "#" + std::string(control->name) + " { left: " + ems(box.left) +
               "; top: " + ems(box.top) + "; width: " + ems(box.width) +
               "; height: " + ems(box.height) + "; }\n";
    }
    return css;
}

// What a <meta> element cannot say: that no other site may frame the page.
std::string headers()
{
    return "/*\n  Content-Security-Policy: " + std::string(kPolicy) +
           "; frame-ancestors 'none'\n  X-Content-Type-Options: nosniff\n";
}

bool write(const std::string &path, const std::string &text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    if (!file) {
        std::cerr << "kevrane-makepage: cannot write " << path << "\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "Usage: kevrane-makepage SITE_FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    return write(folder + "/index.html", page()) && write(folder + "/layout.css", stylesheet()) &&
                   write(folder + "/_headers", headers())
               ? 0
               : 1;
}
