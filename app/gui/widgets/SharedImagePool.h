#pragma once

#include <QImage>

// Hands out one shared copy of each distinct image among those given to it: widgets that compose
// pixel-identical images (the same person's avatar in several team rows, the default picture
// with the same status) then hold one buffer between them instead of one each. The pool keeps
// an image only while some caller still holds it.
class SharedImagePool {
public:
    // An image with the same size, format, device pixel ratio and pixels as `image`: the one
    // already in the pool, or `image` itself, which joins the pool.
    static QImage share(const QImage& image);

    // How many distinct images are held now (callers' copies still alive).
    static int size();
};
