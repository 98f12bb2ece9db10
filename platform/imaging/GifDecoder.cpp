/*
 * Decodes GIF animations with giflib into full-screen RGBA bitmaps. Opening walks the whole stream
 * once to collect each frame's place and timing without unpacking pixels. Decoding walks it again
 * through a cursor that keeps the stream position and the composed screen between calls, because a
 * frame may cover just part of the screen and build on those before it. Asking for frames in
 * rising order is therefore cheap, while going back starts over from the first. A failure or
 * cancellation drops the cursor, so a half-advanced state is not reused.
 */
#include "platform/imaging/GifDecoder.h"

#include <algorithm>
#include <cstring>

#include <gif_lib.h>

#include "platform/imaging/DecodeBudget.h"

namespace platform {
namespace {

struct MemoryReader {
    const std::vector<uint8_t>* bytes = nullptr;
    size_t position = 0;
};

int readFromMemory(GifFileType* gif, GifByteType* buffer, int length) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    if (length <= 0) return 0;
    // The position stays within the size, so the subtraction cannot wrap. At position 98 of 100
    // bytes, a request for 10 copies 2 and answers 2, which giflib takes as a short read.
    const size_t n = std::min(static_cast<size_t>(length), reader->bytes->size() - reader->position);
    std::memcpy(buffer, reader->bytes->data() + reader->position, n);
    reader->position += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

// Reads a GIF record by record: each call answers the next frame's place,
// control block and (when asked) its colour indices, rows in display order.
class GifStream {
public:
    // giflib keeps the address of reader_, so the stream must not be moved once open, and the
    // bytes must outlive it. The reader is filled in first because DGifOpen already reads the
    // header through it.
    explicit GifStream(const std::vector<uint8_t>& bytes) {
        reader_.bytes = &bytes;
        int error = 0;
        gif_.reset(DGifOpen(&reader_, readFromMemory, &error));
    }
    bool isOpen() const { return gif_ != nullptr; }
    GifFileType* gif() const { return gif_.get(); }

    bool nextFrame(GifDecoder::Frame& frame, std::vector<GifByteType>* indices, ColorMapObject** colors) {
        GifFileType* gif = gif_.get();
        // Local to the call, so a control block applies to the next image alone and does not leak
        // into the frame after it.
        GraphicsControlBlock control{};
        bool hasControl = false;
        for (;;) {
            GifRecordType type = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
            if (type == TERMINATE_RECORD_TYPE) return false;
            if (type == EXTENSION_RECORD_TYPE) {
                int code = 0;
                GifByteType* block = nullptr;
                if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
                // The first byte of a block is its length; a graphics control block has 4 bytes of
                // data, which start at block + 1.
                if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4) {
                    hasControl = DGifExtensionToGCB(4, block + 1, &control) == GIF_OK;
                }
                // The remaining sub-blocks have to be read to the end, or the next record type
                // would be read from the middle of the extension.
                while (block)
                    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
                continue;
            }
            if (type != IMAGE_DESC_RECORD_TYPE) continue;
            if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
            const GifImageDesc& desc = gif->Image;
            // Checked before readIndices allocates width times height bytes from sizes the file
            // announces.
            if (!Bitmap::dimensionsAllowed(desc.Width, desc.Height)) return false;
            frame = {};
            frame.left = desc.Left;
            frame.top = desc.Top;
            frame.width = desc.Width;
            frame.height = desc.Height;
            frame.hasControl = hasControl;
            if (hasControl) {
                frame.delay = control.DelayTime;
                frame.disposal = control.DisposalMode;
                frame.transparent = control.TransparentColor;
            }
            // A frame's own palette wins over the screen's. The answer can be null when the file
            // has neither, and the map stays the library's.
            if (colors) *colors = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
            // The image data is consumed either way, so that the stream stands at the next record
            // when the call returns.
            return indices ? readIndices(desc, *indices) : skipIndices();
        }
    }

private:
    bool readIndices(const GifImageDesc& desc, std::vector<GifByteType>& indices) {
        const size_t w = static_cast<size_t>(desc.Width);
        indices.assign(w * static_cast<size_t>(desc.Height), 0);
        if (!desc.Interlace) {
            for (int y = 0; y < desc.Height; ++y)
                if (DGifGetLine(gif_.get(), indices.data() + w * size_t(y), desc.Width) == GIF_ERROR) return false;
            return true;
        }
        // Interlaced rows arrive in four passes. For a height of 10 they are rows 0 and 8, then 4,
        // then 2 and 6, then 1, 3, 5, 7 and 9, each written straight to its display position.
        static const int offsets[4] = {0, 4, 2, 1};
        static const int steps[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = offsets[pass]; y < desc.Height; y += steps[pass])
                if (DGifGetLine(gif_.get(), indices.data() + w * size_t(y), desc.Width) == GIF_ERROR) return false;
        return true;
    }

    // Steps over the compressed blocks without unpacking them, which keeps the first walk over the
    // file cheap.
    bool skipIndices() {
        int codeSize = 0;
        GifByteType* code = nullptr;
        if (DGifGetCode(gif_.get(), &codeSize, &code) == GIF_ERROR) return false;
        while (code)
            if (DGifGetCodeNext(gif_.get(), &code) == GIF_ERROR) return false;
        return true;
    }

    // Declared before gif_, so the file is closed while its reader still exists.
    MemoryReader reader_;
    GifFile gif_;
};

}  // namespace

// The composed screen after the frames read so far.
struct GifDecoder::Cursor {
    explicit Cursor(const std::vector<uint8_t>& bytes) : stream(bytes) {}
    GifStream stream;
    // The index of the frame the stream reads next; the canvas shows the frames below it.
    size_t next = 0;
    std::shared_ptr<Bitmap> canvas;
    std::shared_ptr<Bitmap> saved;  // the screen before a frame that restores it
    // Kept because a frame's disposal is carried out just before its successor is drawn; until
    // then the canvas must still show it.
    Frame previous;
    std::vector<GifByteType> indices;
};

GifDecoder::GifDecoder(ImageBytes bytes, int width, int height, std::vector<Frame> frames)
    : bytes_(std::move(bytes)), width_(width), height_(height), frames_(std::move(frames)) {}

GifDecoder::~GifDecoder() = default;

bool GifDecoder::matches(const std::vector<uint8_t>& b) {
    return b.size() >= 6 && (std::memcmp(b.data(), "GIF87a", 6) == 0 || std::memcmp(b.data(), "GIF89a", 6) == 0);
}

std::unique_ptr<ImageDecoder> GifDecoder::open(ImageBytes bytes) {
    GifStream stream(*bytes);
    if (!stream.isOpen()) return nullptr;
    int width = stream.gif()->SWidth, height = stream.gif()->SHeight;
    // Frames are gathered until the stream ends, fails or reaches kMaxFrames, so a file cut short
    // still opens with the frames that came whole before the cut.
    std::vector<Frame> frames;
    Frame frame;
    while (frames.size() < kMaxFrames && stream.nextFrame(frame, nullptr, nullptr)) frames.push_back(frame);
    if (frames.empty()) return nullptr;
    // A screen of no size takes the first frame's extent.
    if (width <= 0 || height <= 0) {
        width = frames[0].left + frames[0].width;
        height = frames[0].top + frames[0].height;
    }
    if (!Bitmap::dimensionsAllowed(uint64_t(width), uint64_t(height))) return nullptr;
    return std::make_unique<GifDecoder>(std::move(bytes), width, height, std::move(frames));
}

uint64_t GifDecoder::workingBytes(size_t index, int) const {
    if (index >= frames_.size()) return 0;
    // The composed screen, the screen kept for a frame that restores it, and
    // the copy handed out; the frame's colour indices.
    const Frame& frame = frames_[index];
    // Three bitmaps of 4 bytes a pixel make the 12. A 100 by 50 screen with a 20 by 10 frame needs
    // 60000 + 200 bytes.
    return uint64_t(width_) * uint64_t(height_) * 12 + uint64_t(frame.width) * uint64_t(frame.height);
}

std::optional<ImageFrameInfo> GifDecoder::frameInfo(size_t index) const {
    if (index >= frames_.size()) return std::nullopt;
    ImageFrameInfo info;
    info.pixelWidth = width_;
    info.pixelHeight = height_;
    // GIF delays are in hundredths of a second, so a delay of 10 becomes 0.1.
    if (frames_[index].hasControl) info.gifDelayTime = frames_[index].delay / 100.0;
    return info;
}

bool GifDecoder::restart() {
    cursor_ = std::make_unique<Cursor>(*bytes_);
    cursor_->canvas = Bitmap::create(width_, height_);
    return cursor_->stream.isOpen() && cursor_->canvas;
}

std::shared_ptr<Bitmap> GifDecoder::decodeFrame(size_t index, int) {
    if (index >= frames_.size()) return nullptr;
    // The stream runs forwards only. After frame 5, next is 6: asking for 7 reads on through 6 and
    // 7, while asking for 5 again restarts.
    if (!cursor_ || cursor_->next > index) {
        if (!restart()) {
            cursor_.reset();
            return nullptr;
        }
    }
    Cursor& c = *cursor_;
    while (c.next <= index) {
        if (DecodeBudget::cancelled()) {
            cursor_.reset();
            return nullptr;
        }
        Frame frame;
        ColorMapObject* colors = nullptr;
        if (!c.stream.nextFrame(frame, &c.indices, &colors) || !colors) {
            cursor_.reset();
            return nullptr;
        }
        Bitmap& canvas = *c.canvas;
        // What the previous frame left behind.
        const int x0 = std::max(0, frame.left), y0 = std::max(0, frame.top);
        if (c.next > 0) {
            const Frame& p = c.previous;
            if (p.disposal == DISPOSE_BACKGROUND) {
                // The area is cleared to transparent, not to the file's background colour, and
                // clipped to the screen as the frame may overhang it.
                for (int y = std::max(0, p.top); y < std::min(height_, p.top + p.height); ++y)
                    for (int x = std::max(0, p.left); x < std::min(width_, p.left + p.width); ++x)
                        std::memset(canvas.row(y) + size_t(x) * 4, 0, 4);
            } else if (p.disposal == DISPOSE_PREVIOUS && c.saved) {
                canvas = *c.saved;
            }
        }
        // Copied after the previous frame's disposal and before this one is drawn, which is the
        // screen its successor has to start from.
        if (frame.disposal == DISPOSE_PREVIOUS) c.saved = std::make_shared<Bitmap>(canvas);
        for (int y = y0; y < std::min(height_, frame.top + frame.height); ++y) {
            const GifByteType* src = c.indices.data() + size_t(y - frame.top) * size_t(frame.width);
            uint8_t* dst = canvas.row(y);
            // A frame 20 wide at left 90 of a 100 wide screen draws columns 90 to 99 from its
            // source columns 0 to 9.
            for (int x = x0; x < std::min(width_, frame.left + frame.width); ++x) {
                const int i = src[x - frame.left];
                // Transparent pixels, and indices past the end of the palette, leave what the
                // canvas already shows.
                if (i == frame.transparent || i >= colors->ColorCount) continue;
                const GifColorType& color = colors->Colors[i];
                uint8_t* o = dst + size_t(x) * 4;
                o[0] = color.Red;
                o[1] = color.Green;
                o[2] = color.Blue;
                o[3] = 255;
            }
        }
        c.previous = frame;
        ++c.next;
    }
    // A copy, since later calls go on drawing into the canvas.
    return std::make_shared<Bitmap>(*c.canvas);
}

}  // namespace platform
