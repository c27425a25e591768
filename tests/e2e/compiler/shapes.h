#ifndef SHAPES_H
#define SHAPES_H

struct box {
    int width;
    int height;
};

/* Defined here, so every file that includes this header gets its own copy
   and the compiler's line directives jump into the header and back. */
static inline int box_area(const struct box *b)
{
    int area = b->width * b->height;
    if (area < 0)
        area = -area;
    return area;
}

int total_area(const struct box *boxes, int count);

#endif
