// gfxlib: the program's 2D sprite and raster library. Sprite records (BOB) and the rectangle test are
// used by the game; the raster, geometry, bitmap, clock and error-log routines are exported with it.
// Draws sprites through the global pDestCanvas (Host::Graphics); the raster routines draw into memory.
#pragma once

#include <cstdio>

#include "Host/Base.h"
#include "Host/Graphics.h"

// Canvas of the frame being drawn; set by the form before each game frame, valid only during it.
extern Host::Graphics::Canvas* pDestCanvas;

// ---------------------------------------------------------------------------------------------------
// Sprite records and hit testing
// ---------------------------------------------------------------------------------------------------

// Attribute bits of BOB::attributes.
#define BOB_SINGLE_FRAME 0x0001  // Animate_BOB keeps frame 0
#define BOB_FRAME_CYCLE 0x0002   // Animate_BOB cycles frames 0..frame_count-1
#define BOB_SEQUENCES 0x0004     // Animate_BOB plays anim_seqs[current_anim]
#define BOB_PLAY_ONCE 0x0008     // with BOB_SEQUENCES: stop on the last element, set anim_done
#define BOB_VISIBLE 0x0010       // drawn only while set
#define BOB_BOUNCE 0x0020        // Move_BOB reverses velocity at the clip edges
#define BOB_WRAP 0x0040          // Move_BOB wraps round the clip rectangle (checked before BOB_BOUNCE)
#define BOB_FRAME_SET 0x0080     // set by Load_Frame_BOB
#define BOB_CLONED 0x0100        // set by Clone_BOB; Destroy_BOB then forgets instead of releasing

#define MAX_BOB_FRAMES 64
#define MAX_BOB_ANIMATIONS 16
#define MAX_BOB_USER_SLOTS 16

/// A sprite: float position and velocity, size, attribute bits, frames, sequences and user slots.
/// Fields are undefined until Create_BOB; the destructor releases nothing.
class BOB : public Host::Base::Object {
public:
    BOB();
    ~BOB() override;

    int state;                // 1 after Create_BOB; never read
    int anim_done;            // set when a play-once sequence has ended
    unsigned int attributes;  // BOB_* bits
    float x, y;               // position: top-left for Draw_BOB/Move_BOB, centre for Draw_BOB2 and physics
    float vel_x, vel_y;       // pixels per update
    int width, height;        // size in pixels
    int bpp;                  // stored, never read
    int user_count1, user_count2;
    int user_limit1, user_limit2;
    int user_ints[MAX_BOB_USER_SLOTS];
    float user_floats[MAX_BOB_USER_SLOTS];
    int current_frame;  // index into frames
    int frame_count;    // frames cycled by BOB_FRAME_CYCLE
    int current_anim;   // index into anim_seqs
    int anim_tick;      // Animate_BOB calls since the last step
    int anim_pos;       // position inside the current sequence
    int anim_speed;     // Animate_BOB calls per step
    int* anim_seqs[MAX_BOB_ANIMATIONS];               // malloc'ed, each ends with -1; null when empty
    Host::Graphics::Bitmap* frames[MAX_BOB_FRAMES];  // borrowed; null when empty
};

typedef BOB* BOB_PTR;

/// Initialises every field; mem_flags and color_key_value are ignored. Returns 1.
int Create_BOB(BOB* bob, int x, int y, int width, int height, int num_frames, int attr, int mem_flags,
               unsigned short color_key_value, int bpp);
/// frames[frame] = bitmap (borrowed) and sets BOB_FRAME_SET.
int Load_Frame_BOB(BOB* bob, Host::Graphics::Bitmap* bitmap, int frame);
/// Draws the current frame with its top-left at (x, y), truncated.
int Draw_BOB(BOB* bob, Host::Graphics::Bitmap* dest);
/// The same as Draw_BOB.
int Draw_BOB16(BOB* bob, Host::Graphics::Bitmap* dest);
/// Draws the current frame centred on (x, y).
int Draw_BOB2(BOB* bob, Host::Graphics::Bitmap* dest);
int Set_Pos_BOB(BOB* bob, int x, int y);
int Hide_BOB(BOB* bob);
int Show_BOB(BOB* bob);
/// 1 when left <= x <= left + width and top <= y <= top + height.
int PtInRect(int x, int y, int left, int top, int width, int height);

// ---------------------------------------------------------------------------------------------------
// Frame buffer globals, colours and line primitives
// ---------------------------------------------------------------------------------------------------
// Every raster routine draws into a caller's memory buffer: dest_buffer points at pixel (0, 0) and
// lpitch is the byte distance between rows. 8-bit routines store the low byte of color; 16-bit
// routines view the buffer as words with a row length of lpitch >> 1 and store its low 16 bits.

extern int screen_width;     // 800; the colour scans clamp to it
extern int screen_height;    // 480; the colour scans clamp to it
extern int screen_bpp;       // 8; read by no routine
extern int dd_pixel_format;  // 16; read by no routine

// The one clip rectangle of the module, both ends inclusive; read at every call of the clipped
// routines, Clip_Line, the triangle fillers and Move_BOB.
extern int min_clip_x;  // 0
extern int max_clip_x;  // 799
extern int min_clip_y;  // 0
extern int max_clip_y;  // 479

// Frame-buffer slots for an embedding program; no routine reads or sets them.
extern unsigned char* primary_buffer;
extern unsigned char* back_buffer;
extern int primary_lpitch;
extern int back_lpitch;
extern int windowed_mode;
extern int screen_windowed;
extern int window_client_x0;
extern int window_client_y0;

/// A slot for a colour packer; null at load and never assigned, read or called by the library.
extern int (*RGB16Bit)(int r, int g, int b);

/// Packs 8-bit intensities into 5-6-5 bits (red in bits 11..15).
int RGB16Bit565(int r, int g, int b);
/// Packs 8-bit intensities into 5-5-5 bits (red in bits 10..14); bit 15 is 0.
int RGB16Bit555(int r, int g, int b);

/// Display stubs: nothing is set up. DDraw_Init and DDraw_Shutdown return 0, DDraw_Flip 1.
int DDraw_Init(int width, int height, int bpp, int windowed);
int DDraw_Shutdown();
int DDraw_Flip();

/// Stores one pixel with no bounds or clip test. Returns 1.
int Draw_Pixel(int x, int y, int color, unsigned char* dest_buffer, int lpitch);
int Draw_Pixel16(int x, int y, int color, unsigned char* dest_buffer, int lpitch);
/// Fills row y from x1 to x2 (either order), clipped to the clip rectangle.
void HLine(int x1, int x2, int y, int color, unsigned char* dest_buffer, int lpitch);
/// Draws nothing.
void HLine16(int x1, int x2, int y, int color, unsigned char* dest_buffer, int lpitch);
/// Fills column x from y1 to y2 (either order), clipped. Note the argument order: y values first.
void VLine(int y1, int y2, int x, int color, unsigned char* dest_buffer, int lpitch);
void VLine16(int y1, int y2, int x, int color, unsigned char* dest_buffer, int lpitch);
/// Unclipped Bresenham line, both end points included; every point must lie inside the buffer.
int Draw_Line(int x0, int y0, int x1, int y1, int color, unsigned char* dest_buffer, int lpitch);
int Draw_Line16(int x0, int y0, int x1, int y1, int color, unsigned char* dest_buffer, int lpitch);

// ---------------------------------------------------------------------------------------------------
// Line clipping
// ---------------------------------------------------------------------------------------------------

// Region bits of an end point against the clip rectangle.
#define REGION_LEFT 1
#define REGION_RIGHT 2
#define REGION_BELOW 4
#define REGION_ABOVE 8

/// Cuts the segment to the clip rectangle. 1: something is left and the references hold its end
/// points; 0: nothing is left and the references are unchanged. Not symmetric in the end points.
int Clip_Line(int& x1, int& y1, int& x2, int& y2);
/// Clip_Line, then Draw_Line on what is left. Always returns 1.
int Draw_Clip_Line(int x0, int y0, int x1, int y1, int color, unsigned char* dest_buffer, int lpitch);
int Draw_Clip_Line16(int x0, int y0, int x1, int y1, int color, unsigned char* dest_buffer, int lpitch);

// ---------------------------------------------------------------------------------------------------
// Triangle fill (8-bit spans, clipped to the clip rectangle)
// ---------------------------------------------------------------------------------------------------

/// Fills a triangle given in any vertex order, stepping its edges in float.
void Draw_Triangle_2D(int x1, int y1, int x2, int y2, int x3, int y3, int color, unsigned char* dest_buffer,
                      int lpitch);
/// Flat top: (x1, y1)-(x2, y2) is the top edge, (x3, y3) the bottom apex, y3 > y1.
void Draw_Top_Tri(int x1, int y1, int x2, int y2, int x3, int y3, int color, unsigned char* dest_buffer,
                  int lpitch);
/// Flat bottom: (x1, y1) is the top apex, (x2, y2)-(x3, y3) the bottom edge, y3 > y1.
void Draw_Bottom_Tri(int x1, int y1, int x2, int y2, int x3, int y3, int color, unsigned char* dest_buffer,
                     int lpitch);
/// The same three in 16.16 fixed point.
void Draw_TriangleFP_2D(int x1, int y1, int x2, int y2, int x3, int y3, int color, unsigned char* dest_buffer,
                        int lpitch);
void Draw_Top_TriFP(int x1, int y1, int x2, int y2, int x3, int y3, int color, unsigned char* dest_buffer,
                    int lpitch);
void Draw_Bottom_TriFP(int x1, int y1, int x2, int y2, int x3, int y3, int color, unsigned char* dest_buffer,
                       int lpitch);
/// The 16-bit driver; its half-fillers are empty, so it draws nothing.
void Draw_Triangle_2D16(int x1, int y1, int x2, int y2, int x3, int y3, int color, unsigned char* dest_buffer,
                        int lpitch);
void Draw_Top_Tri16(int x1, int y1, int x2, int y2, int x3, int y3, int color, unsigned char* dest_buffer,
                    int lpitch);
void Draw_Bottom_Tri16(int x1, int y1, int x2, int y2, int x3, int y3, int color, unsigned char* dest_buffer,
                       int lpitch);

// ---------------------------------------------------------------------------------------------------
// Polygons
// ---------------------------------------------------------------------------------------------------

/// One vertex, as an offset from the polygon's position.
struct POLYVERTEX2D_TYP {
    float x;
    float y;
};

/// A polygon: an integer reference point and a caller-owned list of float vertex offsets.
/// Vertex k is drawn at ((int)((float)pos_x + x), (int)((float)pos_y + y)).
struct POLYGON2D_TYP {
    int state;         // 0: the outline routines draw nothing
    int vertex_count;  // elements used in vertices
    int pos_x, pos_y;  // reference point on screen
    int aux_x, aux_y;  // kept for the caller; the library never touches them
    int color;         // low byte for 8-bit routines, low 16 bits for 16-bit ones
    POLYVERTEX2D_TYP* vertices;
};

/// Draws the closed outline through Draw_Clip_Line. 0 when state is 0 (or there is no vertex), else 1.
int Draw_Polygon2D(POLYGON2D_TYP* poly, unsigned char* dest_buffer, int lpitch);
int Draw_Polygon2D16(POLYGON2D_TYP* poly, unsigned char* dest_buffer, int lpitch);
/// Fills a convex polygon whose vertices all lie inside the buffer; no clipping. The bottom row of a
/// polygon is left unfilled.
void Draw_Filled_Polygon2D(POLYGON2D_TYP* poly, unsigned char* dest_buffer, int lpitch);
void Draw_Filled_Polygon2D16(POLYGON2D_TYP* poly, unsigned char* dest_buffer, int lpitch);
/// The box of the vertex offsets and the reference point (0, 0). 0 for an empty vertex list.
int Find_Bounding_Box_Poly2D(POLYGON2D_TYP* poly, float& min_x, float& max_x, float& min_y, float& max_y);

// ---------------------------------------------------------------------------------------------------
// Trigonometry tables, matrices, polygon transforms and fast distance
// ---------------------------------------------------------------------------------------------------

/// Whole-degree tables for 0..360 inclusive; zero until Build_Sin_Cos_Tables runs.
extern float cos_look[361];
extern float sin_look[361];

/// Row-major float matrices; a 1x2 point is the homogeneous row (x, y, 1) against a 3x2 transform.
struct MATRIX1X2_TYP {
    float cells[2];
};
struct MATRIX1X3_TYP {
    float cells[3];
};
struct MATRIX3X2_TYP {
    float cells[3][2];
};
struct MATRIX3X3_TYP {
    float cells[3][3];
};

/// Fills cos_look and sin_look from a single-precision angle i * pi / 180.
void Build_Sin_Cos_Tables();
/// Moves the reference point; the vertices stay.
int Translate_Polygon2D(POLYGON2D_TYP* poly, int dx, int dy);
/// Turns the vertices about the reference point by theta degrees (-360..360) through the tables.
int Rotate_Polygon2D(POLYGON2D_TYP* poly, int theta);
int Scale_Polygon2D(POLYGON2D_TYP* poly, float sx, float sy);
/// Stores the six elements in row-major order. Returns 1.
int Mat_Init_3X2(MATRIX3X2_TYP* m, float m00, float m01, float m10, float m11, float m20, float m21);
/// prod = a * b; prod must be a different record from the operands. Returns 1.
int Mat_Mul_3X3(MATRIX3X3_TYP* a, MATRIX3X3_TYP* b, MATRIX3X3_TYP* prod);
int Mat_Mul_1X3_3X3(MATRIX1X3_TYP* a, MATRIX3X3_TYP* b, MATRIX1X3_TYP* prod);
/// prod = (a, 1) * m.
int Mat_Mul_1X2_3X2(MATRIX1X2_TYP* a, MATRIX3X2_TYP* m, MATRIX1X2_TYP* prod);
/// The three polygon transforms above, pushed through a 3x2 matrix.
int Translate_Polygon2D_Mat(POLYGON2D_TYP* poly, int dx, int dy);
int Rotate_Polygon2D_Mat(POLYGON2D_TYP* poly, int theta);
int Scale_Polygon2D_Mat(POLYGON2D_TYP* poly, float sx, float sy);
/// About max + 0.3125 * min of |x| and |y|, in integers.
int Fast_Distance_2D(int x, int y);
/// A whole-number estimate of the length of (x, y, z), in 22.10 fixed point.
float Fast_Distance_3D(float x, float y, float z);

// ---------------------------------------------------------------------------------------------------
// Bitmap images, colour scans and box collision
// ---------------------------------------------------------------------------------------------------

#define BITMAP_DRAWABLE 0x80  // BITMAP_IMAGE_TYP::attributes: set by the caller to allow drawing

/// A raw image on the C heap; rows follow each other with no padding.
struct BITMAP_IMAGE_TYP {
    int state;       // 1 after Create_Bitmap
    int attributes;  // BITMAP_DRAWABLE must be set before drawing
    int x, y;        // frame-buffer position of the top-left pixel when drawn
    int width, height;
    int byte_count;  // width * height * (bpp >> 3)
    int bpp;
    unsigned char* pixels;  // owned; released by Destroy_Bitmap
};

/// A zeroed width x height image at (x, y). 0 when the block cannot be allocated.
int Create_Bitmap(BITMAP_IMAGE_TYP* image, int x, int y, int width, int height, int bpp);
/// Copies a rectangle between images at the source's depth; no clipping. 0 for a null record.
int Copy_Bitmap(BITMAP_IMAGE_TYP* dest, int dest_x, int dest_y, BITMAP_IMAGE_TYP* source, int source_x,
                int source_y, int width, int height);
/// Draws at (x, y), skipping pixels of value 0 when transparent is non-zero; no clipping.
/// 0 while BITMAP_DRAWABLE is clear.
int Draw_Bitmap(BITMAP_IMAGE_TYP* source, unsigned char* dest_buffer, int lpitch, int transparent);
int Draw_Bitmap16(BITMAP_IMAGE_TYP* source, unsigned char* dest_buffer, int lpitch, int transparent);
/// Turns a raw image upside down in place. 0 when the scratch copy cannot be allocated.
int Flip_Bitmap(unsigned char* image, int bytes_per_line, int height);
/// Releases the pixels and zeroes the record. 0 for a null record or one without pixels.
int Destroy_Bitmap(BITMAP_IMAGE_TYP* image);
/// Scrolls horizontally with wrap-around by dx pixels (dy is never applied). 0 for a null or empty
/// image, for dx = dy = 0, or when the scratch strip cannot be allocated (the image is then unchanged).
int Scroll_Bitmap(BITMAP_IMAGE_TYP* image, int dx, int dy);
/// Overlap of the inner three quarters of two boxes, anchored at their top-left corners.
int Collision_Test(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2);
/// 1 at the first byte in low..high of the rectangle (corners clamped to the screen size).
int Color_Scan(int x1, int y1, int x2, int y2, unsigned char low, unsigned char high, unsigned char* dest_buffer,
               int lpitch);
/// 1 at the first 16-bit pixel equal to color_a or color_b.
int Color_Scan16(int x1, int y1, int x2, int y2, unsigned short color_a, unsigned short color_b,
                 unsigned char* dest_buffer, int lpitch);

// ---------------------------------------------------------------------------------------------------
// Clock and error log
// ---------------------------------------------------------------------------------------------------

extern unsigned int start_clock_count;  // reference time of Start_Clock
extern FILE* fp_error;                  // the open error log, assigned by the embedding program; null: no log
extern char error_filename[80];         // name slot for the log; no routine uses it

/// The module has no time source: always 0.
unsigned int Get_Clock();
/// Stores and returns the current clock reading.
unsigned int Start_Clock();
/// Waits until count units have passed since Start_Clock and returns a fresh reading. It gives up
/// when the clock stops advancing, so it never hangs on the module's still clock.
unsigned int Wait_Clock(unsigned long count);
/// Formats printf-style (at most 79 characters are kept) and appends the text to fp_error, flushed.
/// 0 when format or fp_error is null.
int Write_Error(char* format, ...) __attribute__((format(printf, 1, 2)));
/// Appends a closing line and closes fp_error. 0 when there is no log.
int Close_Error_File();

// ---------------------------------------------------------------------------------------------------
// Sprite animation, motion and lifetime
// ---------------------------------------------------------------------------------------------------

/// Stores a malloc'ed copy of count frame indices, ending with -1, in anim_seqs[index].
/// 0 when the copy cannot be allocated (the slot is then null).
int Load_Animation_BOB(BOB* bob, int anim_index, int num_frames, int* sequence);
/// Draw nothing: 0 for a null or visible sprite, 1 for a hidden one.
int Draw_Scaled_BOB(BOB* bob, int swidth, int sheight, Host::Graphics::Bitmap* dest);
int Draw_Scaled_BOB16(BOB* bob, int swidth, int sheight, Host::Graphics::Bitmap* dest);
/// Advances the frame by the first animation bit set: single frame, frame cycle or sequences.
int Animate_BOB(BOB* bob);
/// Adds the velocity, then wraps round or bounces off the clip rectangle.
int Move_BOB(BOB* bob);
/// Does nothing. Returns 1.
int Scroll_BOB();
int Set_Vel_BOB(BOB* bob, int vx, int vy);
int Set_Anim_Speed_BOB(BOB* bob, int speed);
/// Starts sequence anim_index from its beginning; current_frame is left as it is.
int Set_Animation_BOB(BOB* bob, int anim_index);
/// dest becomes a copy of source sharing its frames and sequences, marked BOB_CLONED.
int Clone_BOB(BOB* source, BOB* dest);
/// Deletes the frames and frees the sequences, or only forgets them for a clone.
int Destroy_BOB(BOB* bob);
/// Overlap of the inner three quarters of the two sprites' boxes.
int Collision_BOBS(BOB* bob1, BOB* bob2);
