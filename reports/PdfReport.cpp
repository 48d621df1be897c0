#include "reports/PdfReport.h"

#include "reports/ReportLabels.h"

#include "app/Texts.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>

#include <podofo/podofo.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

using namespace PoDoFo;

namespace {

// ---- texts and positions by language -------------------------------------------------------

// One per row of the PDF's labels in the report labels table, in their order.
enum Text {
    ProcessStatus, ProcessMode, ModeStandard, ModeScheduled, ModeRightClick,
    ReportInformation, ReportIdLabel, ReportDateLabel, DigitalIdentifier, SoftwareVersion,
    ErasureSummary, EraseTraces, EraseFreeSpace, EraseFiles, EraseVolume, Successful, Failed,
    HardwareSoftware, OsLabel, OsVersion, ComputerName, MacAddress, Manufacturer,
    ProcessSummary, StartTime, EndTime, Method, Verification,
    ErasureValidation, ErasedBy, Department, ValidatedBy, DateLabel,
    Statement, Footer1, Footer2, Technician, Validator, DetailTitle,
    kTextCount
};

constexpr int kJapanese = 3;

// The x positions that differ by language.
struct LanguagePositions
{
    double modeStandard, modeOther, reportDate, softwareVersion, failedValue, osVersion;
};
const LanguagePositions kPositions[7] = {
    {450, 450, 450, 450, 490, 450}, {450, 450, 450, 450, 530, 450},
    {470, 470, 457, 457, 497, 520}, {450, 450, 450, 450, 510, 450},
    {470, 450, 450, 450, 490, 500}, {470, 450, 450, 450, 490, 500},
    {450, 450, 450, 450, 490, 450},
};

QString text(Text id, int language)
{
    return ReportLabels::instance().text(ReportLabels::Pdf, id, language);
}

struct Rgb { double r, g, b; };
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGreen{0, 0.5, 0};
constexpr Rgb kRed{1, 0, 0};

enum class Face { Regular, Bold, Japanese };

// ---- drawing ---------------------------------------------------------------------------------

constexpr double kRowWidth = 542;        // the width a detail row wraps at
constexpr double kRowLineSpacing = 10;   // baseline to baseline of wrapped 8-point rows
constexpr double kLowestBaseline = 70;   // rows stay above the footer rule at 55
constexpr double kRightColumn = 350;     // where the summary's right column of labels starts

// The fonts a text is drawn in. Helvetica (not embedded) draws Latin-1; the others are
// embedded as subsets and draw what Helvetica cannot: DejaVu Sans the other Latin letters,
// Greek, Cyrillic, Hebrew and Arabic, IPAGothic Japanese and the other CJK characters.
enum FontSlot : int { Helvetica, HelveticaBold, DejaVuSans, DejaVuSansBold, Gothic, kSlotCount };

struct EmbeddedFont
{
    const char* name;
    QString (*file)();
};

QString dejaVuSansFile() { return QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"); }
QString dejaVuSansBoldFile() { return QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"); }

// By slot; Helvetica's slots have none.
const EmbeddedFont kEmbedded[kSlotCount] = {
    {nullptr, nullptr}, {nullptr, nullptr},
    {"DejaVuSans", dejaVuSansFile}, {"DejaVuSans-Bold", dejaVuSansBoldFile},
    {"IPAGothic", PdfReportJapaneseFontFile},
};

// The fonts that stand in for a face, in the order they are tried. Every chain ends with both
// embedded regular fonts, so a character one face can draw every face can draw.
const std::vector<FontSlot>& chainOf(Face face)
{
    static const std::vector<FontSlot> regular{Helvetica, DejaVuSans, Gothic};
    static const std::vector<FontSlot> bold{HelveticaBold, DejaVuSansBold, Gothic, DejaVuSans};
    static const std::vector<FontSlot> japanese{Gothic, DejaVuSans};
    return face == Face::Bold ? bold : face == Face::Japanese ? japanese : regular;
}

// What Helvetica draws: printable Latin-1 (its WinAnsi encoding agrees with Latin-1 there).
bool isHelveticaChar(char16_t c)
{
    return (c >= 0x20 && c < 0x7f) || (c >= 0xa0 && c <= 0xff);
}

bool isLatin1(const QString& s)
{
    for (QChar c : s)
        if (!isHelveticaChar(c.unicode()))
            return false;
    return true;
}

// A character no font can draw is written as its code point, "U+1F600", so that the reader
// can still tell which name it was.
QString codePointText(char32_t c)
{
    return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

bool isRightToLeft(QChar c)
{
    const QChar::Direction d = c.direction();
    return d == QChar::DirR || d == QChar::DirAL;
}

bool mayHoldRightToLeft(const QString& s)
{
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if ((u >= 0x0590 && u <= 0x08ff) || (u >= 0xfb1d && u <= 0xfdff) || (u >= 0xfe70 && u <= 0xfefe))
            return true;
    }
    return false;
}

// The order in which a line's characters stand on the page, left to right. The line reads left
// to right (names and paths do); each run of right-to-left letters (Hebrew, Arabic, with the
// blanks and punctuation between them) is turned round, so that it reads right to left, and
// text extraction, which turns such runs back, gets the characters in the order they were
// written. Digits and left-to-right letters end a run and keep their places: a number inside
// Arabic stands where it was written. Letters are drawn in their isolated forms, not joined.
// Returns the indices of s in that order; empty when the order is the written one.
std::vector<qsizetype> visualIndices(const QString& s)
{
    if (!mayHoldRightToLeft(s))
        return {};
    const qsizetype n = s.size();
    std::vector<qsizetype> out;
    for (qsizetype i = 0; i < n;) {
        if (!isRightToLeft(s.at(i))) {
            ++i;
            continue;
        }
        // A run from a right-to-left letter to the last one before a digit or a left-to-right
        // letter; a combining mark goes with its letter.
        qsizetype last = i;
        qsizetype end = i + 1;
        for (; end < n; ++end) {
            const QChar c = s.at(end);
            const QChar::Direction d = c.direction();
            if (isRightToLeft(c) || (d == QChar::DirNSM && last == end - 1))
                last = end;
            else if (d == QChar::DirL || d == QChar::DirEN || d == QChar::DirAN
                     || d == QChar::DirLRE || d == QChar::DirLRO || d == QChar::DirLRI)
                break;
        }
        if (last > i) {
            if (out.empty()) {
                out.resize(size_t(n));
                for (qsizetype k = 0; k < n; ++k)
                    out[size_t(k)] = k;
            }
            std::reverse(out.begin() + i, out.begin() + last + 1);
        }
        i = last + 1;
    }
    return out;
}

// ---- streams kept on disk ------------------------------------------------------------------

// A file the document's streams are kept in while it is made: a report of a million rows has
// twenty thousand pages, and their content would otherwise stay in memory until the document is
// written. Each stream is stored as it is finished, already filtered (compressed), and read back
// once when the document is written, where it is encrypted as a stream held in memory would be.
class StreamSpool
{
public:
    explicit StreamSpool(const QString& folder)
        : m_file(QDir(folder).filePath(QStringLiteral(".vantrell-report-XXXXXX.part")))
    {
        if (!m_file.open())
            PODOFO_RAISE_ERROR_INFO(ePdfError_InvalidHandle, m_file.errorString().toStdString().c_str());
    }

    // Appends bytes; returns where they start.
    pdf_int64 append(const char* data, pdf_long length)
    {
        const pdf_int64 at = m_end;
        for (pdf_long done = 0; done < length;) {
            const ssize_t n = ::pwrite(m_file.handle(), data + done, size_t(length - done), off_t(m_end));
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                PODOFO_RAISE_ERROR_INFO(ePdfError_UnexpectedEOF, "the stream spool cannot be written");
            }
            done += n;
            m_end += n;
        }
        return at;
    }

    void read(pdf_int64 at, char* data, pdf_long length) const
    {
        for (pdf_long done = 0; done < length;) {
            const ssize_t n = ::pread(m_file.handle(), data + done, size_t(length - done), off_t(at + done));
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                PODOFO_RAISE_ERROR_INFO(ePdfError_UnexpectedEOF, "the stream spool cannot be read");
            }
            done += n;
        }
    }

private:
    mutable QTemporaryFile m_file;
    pdf_int64 m_end = 0;
};

// The filtered bytes of one stream, in the spool.
class SpooledStream : public PdfStream
{
public:
    SpooledStream(PdfObject* parent, StreamSpool& spool) : PdfStream(parent), m_spool(spool) {}
    ~SpooledStream() override { dropAppend(); }

    void Write(PdfOutputDevice* device, PdfEncrypt* encrypt) override
    {
        std::vector<char> data(static_cast<size_t>(m_length));
        m_spool.read(m_offset, data.data(), m_length);
        device->Print("stream\n");
        if (encrypt) {
            const pdf_long length = encrypt->CalculateStreamLength(m_length);
            std::vector<unsigned char> out(static_cast<size_t>(length));
            encrypt->Encrypt(reinterpret_cast<const unsigned char*>(data.data()), m_length,
                             out.data(), length);
            device->Write(reinterpret_cast<const char*>(out.data()), size_t(length));
        } else {
            device->Write(data.data(), size_t(m_length));
        }
        device->Print("\nendstream\n");
    }

    pdf_long GetLength() const override { return m_length; }

    void GetCopy(char** buffer, pdf_long* length) const override
    {
        *buffer = static_cast<char*>(podofo_calloc(size_t(std::max<pdf_long>(m_length, 1)), 1));
        if (!*buffer)
            PODOFO_RAISE_ERROR(ePdfError_OutOfMemory);
        m_spool.read(m_offset, *buffer, m_length);
        *length = m_length;
    }

    void GetCopy(PdfOutputStream* stream) const override
    {
        std::vector<char> data(static_cast<size_t>(m_length));
        m_spool.read(m_offset, data.data(), m_length);
        stream->Write(data.data(), m_length);
    }

protected:
    const char* GetInternalBuffer() const override
    {
        m_copy.resize(size_t(m_length));
        m_spool.read(m_offset, m_copy.data(), m_length);
        return m_copy.data();
    }
    pdf_long GetInternalBufferSize() const override { return m_length; }

    void BeginAppendImpl(const TVecFilters& filters) override
    {
        dropAppend();
        m_pending.clear();
        m_sink = std::make_unique<Sink>(m_pending);
        if (!filters.empty())
            m_filter.reset(PdfFilterFactory::CreateEncodeStream(filters, m_sink.get()));
    }

    void AppendImpl(const char* data, size_t length) override
    {
        if (m_filter)
            m_filter->Write(data, pdf_long(length));
        else
            m_sink->Write(data, pdf_long(length));
    }

    void EndAppendImpl() override
    {
        if (m_filter)
            m_filter->Close();
        m_filter.reset();
        m_sink.reset();
        m_length = pdf_long(m_pending.size());
        m_offset = m_spool.append(m_pending.data(), m_length);
        std::string().swap(m_pending);
        m_pParent->GetDictionary().AddKey(PdfName::KeyLength, PdfVariant(pdf_int64(m_length)));
    }

private:
    // Gathers one stream's filtered bytes until it is finished.
    class Sink : public PdfOutputStream
    {
    public:
        explicit Sink(std::string& to) : m_to(to) {}
        pdf_long Write(const char* data, pdf_long length) override
        {
            m_to.append(data, size_t(length));
            return length;
        }
        void Close() override {}

    private:
        std::string& m_to;
    };

    void dropAppend()
    {
        m_filter.reset();
        m_sink.reset();
    }

    StreamSpool& m_spool;
    pdf_int64 m_offset = 0;
    pdf_long m_length = 0;
    std::string m_pending;
    std::unique_ptr<Sink> m_sink;
    std::unique_ptr<PdfOutputStream> m_filter;
    mutable std::vector<char> m_copy;
};

class SpooledStreams : public PdfVecObjects::StreamFactory
{
public:
    explicit SpooledStreams(const QString& folder) : m_spool(folder) {}
    PdfStream* CreateStream(PdfObject* parent) override { return new SpooledStream(parent, m_spool); }

private:
    StreamSpool m_spool;
};

// A page as the painter draws on it: its own content stream, and the one resources object
// that every page of the report names. The pages draw from the same few fonts and pictures, so
// one dictionary of them serves them all instead of a copy per page.
class ReportPage : public PdfCanvas
{
public:
    ReportPage(PdfObject* contents, PdfObject* resources, const PdfRect& size)
        : m_contents(contents), m_resources(resources), m_size(size)
    {
    }
    PdfObject* GetContents() const override { return m_contents; }
    PdfObject* GetContentsForAppending() const override { return m_contents; }
    PdfObject* GetResources() const override { return m_resources; }
    const PdfRect GetPageSize() const override { return m_size; }

private:
    PdfObject* m_contents;
    PdfObject* m_resources;
    PdfRect m_size;
};

// The document's page tree, built here rather than through PdfPagesTree::CreatePage, which walks
// the whole tree and copies the kids array of the last node for every page it adds: a report's
// time grew with the square of its pages. Pages are appended to a leaf node of at most
// kPageTreeFanOut kids, in place; when the last page is added, the leaves are joined under
// inner nodes of the same width up to the catalog's own root node. Adding a page costs the same
// at page 20,000 as at page 2, and the finished tree is balanced, so a reader finds any page in
// a few steps.
//
// A page is a small dictionary of its own (its parent and its content stream); its size and
// the shared resources object it inherits from the root node. The document keeps every page's
// dictionary until it is written, so what a page holds a report of a million rows holds twenty
// thousand times.
class PageTreeBuilder
{
public:
    // Every page has the given size.
    PageTreeBuilder(PdfDocument& doc, const PdfRect& size) : m_doc(doc), m_size(size) {}

    // A new last page; the object stays valid until the next call (or the builder's end).
    PdfCanvas* append()
    {
        if (!m_resources) {
            // Size and resources are the same for every page: the root node holds them, and
            // every page inherits them from it.
            m_resources = m_doc.GetObjects()->CreateObject(PdfDictionary());
            m_resources->GetDictionary().AddKey(PdfName("ProcSet"), PdfCanvas::GetProcSet());
            PdfVariant box;
            m_size.ToVariant(box);
            PdfDictionary& root = m_doc.GetPagesTree()->GetObject()->GetDictionary();
            root.AddKey(PdfName("MediaBox"), box);
            root.AddKey(PdfName("Resources"), m_resources->Reference());
        }
        if (m_nodes.empty() || m_nodes.back().count == kPageTreeFanOut)
            m_nodes.push_back({newNode(), 0});
        Node& leaf = m_nodes.back();
        PdfObject* contents = m_doc.GetObjects()->CreateObject(PdfDictionary());
        PdfObject* page = m_doc.GetObjects()->CreateObject("Page");
        PdfDictionary& dict = page->GetDictionary();
        dict.AddKey(PdfName("Parent"), leaf.object->Reference());
        dict.AddKey(PdfName("Contents"), contents->Reference());
        if (!m_first)
            m_first = page;
        leaf.object->GetDictionary().GetKey(PdfName("Kids"))->GetArray().push_back(page->Reference());
        ++leaf.count;
        leaf.object->GetDictionary().AddKey(PdfName("Count"), PdfObject(leaf.count));
        m_page = std::make_unique<ReportPage>(contents, m_resources, m_size);
        return m_page.get();
    }

    // The first page's dictionary; null before the first append.
    PdfObject* firstPage() const { return m_first; }

    // Joins the leaves under the root node.
    void finish()
    {
        m_page.reset();
        std::vector<Node> level = std::move(m_nodes);
        m_nodes.clear();
        while (level.size() > size_t(kPageTreeFanOut)) {
            std::vector<Node> parents;
            parents.reserve(level.size() / size_t(kPageTreeFanOut) + 1);
            for (size_t i = 0; i < level.size(); i += size_t(kPageTreeFanOut)) {
                const size_t end = std::min(level.size(), i + size_t(kPageTreeFanOut));
                parents.push_back(adopt(newNode(), level, i, end));
            }
            level = std::move(parents);
        }
        adopt(m_doc.GetPagesTree()->GetObject(), level, 0, level.size());
    }

private:
    static constexpr pdf_int64 kPageTreeFanOut = 32;

    struct Node
    {
        PdfObject* object;
        pdf_int64 count;   // pages below it
    };

    PdfObject* newNode()
    {
        PdfObject* node = m_doc.GetObjects()->CreateObject("Pages");
        node->GetDictionary().AddKey(PdfName("Kids"), PdfArray());
        node->GetDictionary().AddKey(PdfName("Count"), PdfObject(pdf_int64(0)));
        return node;
    }

    // parent takes the children [begin, end) of level as its kids.
    static Node adopt(PdfObject* parent, const std::vector<Node>& level, size_t begin, size_t end)
    {
        PdfArray kids;
        kids.reserve(end - begin);
        pdf_int64 count = 0;
        for (size_t i = begin; i < end; ++i) {
            level[i].object->GetDictionary().AddKey(PdfName("Parent"), parent->Reference());
            kids.push_back(level[i].object->Reference());
            count += level[i].count;
        }
        parent->GetDictionary().AddKey(PdfName("Kids"), kids);
        parent->GetDictionary().AddKey(PdfName("Count"), PdfObject(count));
        return {parent, count};
    }

    PdfDocument& m_doc;
    std::vector<Node> m_nodes;   // the leaves, in page order
    const PdfRect m_size;
    PdfObject* m_resources = nullptr;
    PdfObject* m_first = nullptr;
    std::unique_ptr<ReportPage> m_page;
};

class PdfBuilder
{
public:
    // The document's streams are made by streams (which must outlive the builder).
    PdfBuilder(const ReportData& data, QStringList* notes, PdfVecObjects::StreamFactory* streams)
        : m_data(data), m_notes(notes)
    {
        m_language = data.language;
        m_doc.GetObjects().SetStreamFactory(streams);
        m_doc.SetPdfVersion(ePdfVersion_1_7);
        m_regular = m_doc.CreateFont("Helvetica", false, false);
        m_bold = m_doc.CreateFont("Helvetica-Bold", false, false);
        if (!m_regular || !m_bold)
            PODOFO_RAISE_ERROR_INFO(ePdfError_InvalidFontFile, "Helvetica");
    }
    ~PdfBuilder()
    {
        // A painter still on a page (a failure mid-way) must let go before the document dies.
        if (m_painter.GetPage()) {
            try { m_painter.FinishPage(); } catch (...) {}
        }
    }

    PdfMemDocument& document() { return m_doc; }
    int pageCount() const { return m_pageNumber; }
    PdfObject* firstPage() const { return m_pages.firstPage(); }

    void build()
    {
        newPage();
        summaryPage();
        newPage();
        detailPages();
        m_painter.FinishPage();
        m_pages.finish();
        // In the clear (names are never encrypted), so that a later report of the same run
        // knows this file for an earlier one of its own and replaces it without asking.
        m_doc.GetCatalog()->GetDictionary().AddKey(
            PdfName("VantrellReportID"), PdfName(m_data.reportId.toUtf8().toStdString()));
        PdfInfo* info = m_doc.GetInfo();
        info->SetCreator(PdfString("Vantrell File Eraser"));
        info->SetTitle(pdfString(m_data.header.isEmpty() ? QStringLiteral("Vantrell File Report")
                                                         : drawable(m_data.header),
                                 Gothic));
    }

private:
    // ---- kit operations ----
    void newPage()
    {
        if (m_painter.GetPage())
            m_painter.FinishPage();
        PdfCanvas* page = m_pages.append();
        if (!page)
            PODOFO_RAISE_ERROR(ePdfError_PageNotFound);
        m_painter.SetPage(page);
        const PdfRect size = page->GetPageSize();
        m_width = size.GetWidth();
        m_height = size.GetHeight();
        m_painter.SetStrokingColor(0, 0, 0);
        m_painter.SetStrokeWidth(0.75);
        m_colourSet = false;   // a new page starts in black, but say so
        setColour(kBlack);
    }

    // ---- fonts ----
    // A slot's font for drawing; embedded fonts are read when first drawn with, so a report
    // that never needs one does not carry it. Null when the slot's file is not installed.
    PdfFont* fontOf(int slot)
    {
        FontState& f = m_fonts[slot];
        if (!f.font && !f.unavailable) {
            if (slot == Helvetica)
                f.font = m_regular;
            else if (slot == HelveticaBold)
                f.font = m_bold;
            else if (metricsOf(slot)) {
                const QByteArray file = QFile::encodeName(kEmbedded[slot].file());
                f.font = m_doc.CreateFontSubset(kEmbedded[slot].name, false, false, false,
                                                PdfEncodingFactory::GlobalIdentityEncodingInstance(),
                                                file.constData());
                if (!f.font)
                    PODOFO_RAISE_ERROR_INFO(ePdfError_InvalidFontFile, file.constData());
            }
            f.unavailable = !f.font;
        }
        return f.font;
    }

    // The metrics of an embedded slot's font file, read once: which characters it has and how
    // wide they are. Reading them does not put the font into the document.
    PdfFontMetrics* metricsOf(int slot)
    {
        FontState& f = m_fonts[slot];
        if (!f.metrics && !f.unavailable) {
            const QString path = kEmbedded[slot].file ? kEmbedded[slot].file() : QString();
            if (!path.isEmpty() && QFileInfo(path).isFile()) {
                try {
                    m_fontLibrary = m_doc.GetFontLibrary();
                    f.metrics = std::make_unique<PdfFontMetricsFreetype>(
                        &m_fontLibrary, QFile::encodeName(path).constData(), false);
                    if (!f.metrics->GetFace())
                        f.metrics.reset();
                    else
                        f.metrics->SetFontSize(1000);   // widths per 1000 units, as for Helvetica
                } catch (const PdfError&) {
                    f.metrics.reset();
                }
            }
            f.unavailable = !f.metrics;
        }
        return f.metrics.get();
    }

    // The width of c at size 1 in the slot's font, or a negative value when the font has no
    // glyph for it. Kept in a table by code unit: measuring every character of 2,000 names
    // through FreeType would cost more than drawing them.
    double charWidth(int slot, char16_t c)
    {
        std::vector<float>& cache = m_fonts[slot].widths;
        if (cache.empty())
            cache.assign(0x10000, kUnmeasured);
        float& w = cache[c];
        if (w == kUnmeasured) {
            if (slot == Helvetica || slot == HelveticaBold) {
                if (!isHelveticaChar(c)) {
                    w = kMissing;
                } else {
                    PdfFont* f = fontOf(slot);
                    f->SetFontSize(1000);
                    w = float(f->GetFontMetrics()->UnicodeCharWidth(c) / 1000.0);
                }
            } else if (PdfFontMetrics* m = metricsOf(slot); m && m->GetGlyphId(long(c)) != 0) {
                w = float(m->UnicodeCharWidth(c) / 1000.0);
            } else {
                w = kMissing;
            }
        }
        return w;
    }

    // The face asked for: its chain of fonts finds a font for every drawable character.
    Face faceFor(const QString&, Face wanted) const { return wanted; }

    // The font c is drawn in within a run that is in font current (-1: none yet): the run keeps
    // its font while that font has the character, else the first font of the chain that has it
    // takes over. -1 when no font has it.
    int slotFor(char16_t c, int current, Face face)
    {
        if (current >= 0 && charWidth(current, c) >= 0)
            return current;
        for (FontSlot slot : chainOf(face))
            if (charWidth(slot, c) >= 0)
                return slot;
        return -1;
    }

    // The text as it can be drawn: a character that no font has (an emoji, a control
    // character, one beyond the basic plane, which PoDoFo's subsets cannot hold) becomes its
    // code point, never a blank or a "?".
    QString drawable(const QString& in)
    {
        if (isLatin1(in))
            return in;
        QString out;
        out.reserve(in.size());
        for (qsizetype i = 0; i < in.size(); ++i) {
            const QChar c = in.at(i);
            if (c.isHighSurrogate() && i + 1 < in.size() && in.at(i + 1).isLowSurrogate()) {
                out += codePointText(QChar::surrogateToUcs4(c, in.at(i + 1)));
                ++i;
            } else if (c.isSurrogate() || c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0)
                       || slotFor(c.unicode(), -1, Face::Regular) < 0) {
                out += codePointText(c.unicode());
            } else {
                out += c;
            }
        }
        return out;
    }

    PdfString pdfString(const QString& s, int slot)
    {
        if (slot == Helvetica || slot == HelveticaBold) {
            const QByteArray latin1 = s.toLatin1();
            return PdfString(latin1.constData(), latin1.size());
        }
        const QByteArray utf8 = s.toUtf8();
        return PdfString(reinterpret_cast<const pdf_utf8*>(utf8.constData()));
    }

    // The width of a drawable text as draw() sets it.
    double width(const QString& s, Face face, double size)
    {
        double w = 0;
        int slot = -1;
        for (QChar c : s) {
            slot = slotFor(c.unicode(), slot, face);
            if (slot >= 0)
                w += charWidth(slot, c.unicode());
        }
        return w * size;
    }

    // Every text sets its own fill colour; the operator is written only when it changes.
    void setColour(Rgb c)
    {
        if (m_colourSet && c.r == m_colour.r && c.g == m_colour.g && c.b == m_colour.b)
            return;
        m_painter.SetColor(c.r, c.g, c.b);
        m_colour = c;
        m_colourSet = true;
    }

    void drawRun(double x, double y, const QString& s, int slot, double size)
    {
        PdfFont* f = fontOf(slot);
        f->SetFontSize(float(size));
        m_painter.SetFont(f);
        m_painter.DrawText(x, y, pdfString(s, slot));
    }

    // One line of text with its baseline at (x, y); returns its width. The line is drawn in
    // runs of one font each, in the order its characters stand on the page.
    double draw(double x, double y, const QString& raw, Face wanted, double size,
                Rgb colour = kBlack)
    {
        const QString s = drawable(raw);
        if (s.isEmpty())
            return 0;
        setColour(colour);
        const std::vector<FontSlot>& chain = chainOf(wanted);
        if (chain.front() <= HelveticaBold && isLatin1(s)) {
            drawRun(x, y, s, chain.front(), size);
            return width(s, wanted, size);
        }
        // Fonts are chosen in reading order, so that a line measures the same however it is
        // laid out, and then the runs are put in the order they stand on the page.
        std::vector<int> fontsByChar(size_t(s.size()), -1);
        int slot = -1;
        for (qsizetype i = 0; i < s.size(); ++i)
            fontsByChar[size_t(i)] = slot = slotFor(s.at(i).unicode(), slot, wanted);
        QString visual = s;
        if (const std::vector<qsizetype> order = visualIndices(s); !order.empty()) {
            // The same characters, moved: each takes its font along.
            std::vector<int> moved(fontsByChar.size(), -1);
            for (size_t i = 0; i < order.size(); ++i) {
                visual[qsizetype(i)] = s.at(order[i]);
                moved[i] = fontsByChar[size_t(order[i])];
            }
            fontsByChar = std::move(moved);
        }
        double at = x;
        for (qsizetype i = 0; i < visual.size();) {
            qsizetype end = i + 1;
            while (end < visual.size() && fontsByChar[size_t(end)] == fontsByChar[size_t(i)])
                ++end;
            const QString run = visual.mid(i, end - i);
            double w = 0;
            if (fontsByChar[size_t(i)] >= 0) {
                for (QChar c : run)
                    w += charWidth(fontsByChar[size_t(i)], c.unicode());
                drawRun(at, y, run, fontsByChar[size_t(i)], size);
            }
            at += w * size;
            i = end;
        }
        return at - x;
    }

    // A text broken into lines no wider than maxWidth: after a blank, a path separator or "_"
    // where the line has one, else (a long name, Japanese) between any two characters. Each
    // line is measured as draw() sets it, its fonts chosen from its own start.
    std::vector<QString> wrap(const QString& raw, Face face, double size, double maxWidth)
    {
        const QString s = drawable(raw);
        std::vector<QString> lines;
        qsizetype start = 0;
        while (start < s.size()) {
            double w = 0;
            int slot = -1;
            qsizetype end = start;
            qsizetype lastBreak = -1;
            while (end < s.size()) {
                const int next = slotFor(s.at(end).unicode(), slot, face);
                const double cw = next < 0 ? 0 : charWidth(next, s.at(end).unicode()) * size;
                if (w + cw > maxWidth && end > start)
                    break;
                w += cw;
                slot = next;
                const QChar c = s.at(end);
                ++end;
                if (c == u' ' || c == u'/' || c == u'\\' || c == u'_')
                    lastBreak = end;
            }
            if (end < s.size() && lastBreak > start && lastBreak < end)
                end = lastBreak;
            // A line ending in "-" would read as a hyphenated word to text extraction, which
            // joins it without the "-": the name would no longer be found as it is.
            else if (end < s.size() && end - start > 1 && s.at(end - 1) == u'-')
                --end;
            lines.push_back(s.mid(start, end - start));
            start = end;
        }
        if (lines.empty())
            lines.push_back(QString());
        return lines;
    }

    // Lines from (x, y) downwards; returns the lines drawn.
    int drawWrapped(double x, double y, const QString& raw, Face wanted, double size,
                    double maxWidth, double lineSpacing)
    {
        const std::vector<QString> lines = wrap(raw, wanted, size, maxWidth);
        for (size_t i = 0; i < lines.size(); ++i)
            draw(x, y - double(i) * lineSpacing, lines[i], wanted, size);
        return int(lines.size());
    }

    // The size at which s fits into maxWidth, at most size.
    double fittingSize(const QString& s, Face wanted, double size, double maxWidth)
    {
        const double w = width(drawable(s), wanted, size);
        return w <= maxWidth || w <= 0 ? size : size * maxWidth / w;
    }

    void line(double x1, double y1, double x2, double y2) { m_painter.DrawLine(x1, y1, x2, y2); }

    // A picture from a local file, loaded once; null (and a note) when it cannot be read.
    PdfImage* image(const QString& path, bool whiteIsTransparent)
    {
        if (path.isEmpty())
            return nullptr;
        const QString key = path + (whiteIsTransparent ? u'\1' : u'\0');
        if (m_images.contains(key))
            return m_images.value(key).get();
        std::shared_ptr<PdfImage> img;
        // Only a regular file: a pipe or a device named by a setting must not hang the report.
        if (QFileInfo(path).isFile()) {
            try {
                img = std::make_shared<PdfImage>(&m_doc);
                img->LoadFromFile(QFile::encodeName(path).constData());
                if (whiteIsTransparent) {
                    try {
                        img->SetImageChromaKeyMask(255, 255, 255, 0);
                    } catch (const PdfError&) {
                        // A picture without RGB colours keeps its white.
                    }
                }
            } catch (const PdfError&) {
                img.reset();
            }
        }
        if (!img && m_notes)
            m_notes->append(QStringLiteral("The picture %1 cannot be read and is left out of the report.").arg(path));
        m_images.insert(key, img);
        return img.get();
    }

    // A picture scaled into the box whose top-left corner is (x, top).
    void drawImageTop(const QString& path, double x, double top, double w, double h,
                      bool whiteIsTransparent = false)
    {
        PdfImage* img = image(path, whiteIsTransparent);
        if (!img || img->GetWidth() <= 0 || img->GetHeight() <= 0)
            return;
        m_painter.DrawImage(x, top - h, img, w / img->GetWidth(), h / img->GetHeight());
    }

    // ---- furniture ----
    void watermark()
    {
        if (m_data.watermarkPath.isEmpty())
            return;
        // Placed by its lower-left corner: x from the page height, y from the page width.
        const double x = m_height - m_height * 84 / 100;
        const double y = m_width - m_width * 72 / 100;
        drawImageTop(m_data.watermarkPath, x, y + 480, 360, 480, true);
    }

    void footer(int footerLanguage, Face textFace)
    {
        line(0, 55, m_width, 55);
        drawImageTop(m_data.rightLogoPath, 10, m_height - 742, 120, 38);
        // A footer sentence that the page cannot hold at 7.5 points is drawn smaller, never cut.
        const double room = m_width - 160 - 10;
        const QString first = text(Footer1, footerLanguage);
        const QString second = text(Footer2, footerLanguage);
        draw(160, m_height - 762, first, textFace, fittingSize(first, textFace, 7.5, room));
        draw(160, m_height - 772, second, textFace, fittingSize(second, textFace, 7.5, room - 60));
    }

    // ---- summary page ----
    Face labelFace() const { return m_language == kJapanese ? Face::Japanese : Face::Regular; }
    Face headingFace() const { return m_language == kJapanese ? Face::Japanese : Face::Bold; }

    void title()
    {
        const QString t = m_data.header.isEmpty() ? QStringLiteral("Vantrell File Report")
                                                  : m_data.header;
        const qsizetype n = t.size();
        if (n >= 33)
            return;
        const int k = n > 31 ? 37 : n > 29 ? 36 : n > 27 ? 36 : n > 25 ? 35 : n > 23 ? 34
                      : n > 21 ? 38 : 33;
        const double tt = double(k - 1 - n);
        const double x0 = m_data.uiFontSize == 8 ? (180 - 8 * tt) * 0.5 + 20 : 180 - 6 * tt;
        draw(m_width * 0.5 - (x0 + 30), m_height - 100, t, Face::Bold, 16);
    }

    // A label and its value on one line, at 10 points. The value stands at valueX when the
    // label ends before it; after a longer label it moves to just behind the label, as long as
    // it still ends before limit (where the next thing on the line starts; 0: the next column,
    // or the page's margin). A label that leaves no such room is set smaller, down to 7
    // points, and wraps within its column only below that: the value then stands beside the
    // wrapped block. Never does a label run into its value.
    void labelled(double y, const QString& label, Face face, const QString& value, double labelX,
                  double valueX, Rgb colour, double limit = 0)
    {
        constexpr double kSize = 10, kSmallest = 7, kGap = 5;
        if (limit <= 0)
            limit = labelX < kRightColumn ? kRightColumn - kGap : m_width - 20;
        const double labelWidth = width(drawable(label), face, kSize);
        const double valueWidth = width(drawable(value), Face::Regular, kSize);
        double valueAt = valueX;
        if (labelX + labelWidth + kGap <= valueX) {
            draw(labelX, y, label, face, kSize);
        } else if (labelX + labelWidth + kGap + valueWidth <= limit) {
            valueAt = draw(labelX, y, label, face, kSize) + labelX + kGap;
        } else {
            const double room = valueX - kGap - labelX;
            const double size = std::max(kSmallest, fittingSize(label, face, kSize, room));
            drawWrapped(labelX, y, label, face, size, room, size + 1);
        }
        draw(valueAt, y, value, Face::Regular, kSize, colour);
    }

    void pair(double y, Text label, const std::optional<QString>& value, double labelX,
              double valueX, Rgb colour = kBlack, double limit = 0)
    {
        if (value)
            labelled(y, text(label, m_language), labelFace(), *value, labelX, valueX, colour, limit);
    }

    void summaryPage()
    {
        const int lang = m_language;
        const LanguagePositions& pos = kPositions[lang];
        const auto process = [&](const char* label) { return m_data.processValue(QLatin1String(label)); };
        const auto user = [&](const char* label) { return m_data.userValue(QLatin1String(label)); };

        watermark();
        title();
        drawImageTop(m_data.rightLogoPath, m_width - 130, m_height - 25, 120, 38);
        drawImageTop(m_data.topLogoPath, 20, m_height - 25, 120, 38);
        line(0, m_height - 70, m_width, m_height - 70);

        double y = m_height - 145;
        const Face boldLabel = lang == kJapanese ? Face::Japanese : Face::Bold;
        if (const std::optional<QString> status = process("Status")) {
            labelled(y, text(ProcessStatus, lang), boldLabel, *status, 20, 170,
                     m_data.outcome() == ReportData::Outcome::Completed ? kGreen : kRed);
        }
        if (const std::optional<QString> mode = process("Process Mode")) {
            const Text word = *mode == u"1" ? ModeStandard : *mode == u"2" ? ModeScheduled
                            : *mode == u"0" ? ModeRightClick : kTextCount;
            if (word != kTextCount)
                labelled(y, text(ProcessMode, lang), boldLabel, text(word, lang), 350,
                         word == ModeStandard ? pos.modeStandard : pos.modeOther, kGreen);
        }

        y -= 33;
        draw(20, y, text(ReportInformation, lang), headingFace(), 10);
        y -= 15;
        if (const std::optional<QString> id = process("ProcessID"))
            pair(y, ReportIdLabel, QString(*id).remove(u' '), 20, 170);
        pair(y, ReportDateLabel, m_data.reportDate, 350, pos.reportDate);
        y -= 15;
        pair(y, DigitalIdentifier, user("Digital Signature"), 20, 170);
        pair(y, SoftwareVersion, user("Software Version"), 350, pos.softwareVersion);

        y -= 33;
        draw(20, y, text(ErasureSummary, lang), headingFace(), 10);
        y -= 15;
        const QString type = m_data.processType();
        const Text typeLabel = type == u"0" ? EraseTraces : type == u"1" ? EraseFreeSpace
                             : type == u"2" ? EraseFiles : type == u"3" ? EraseVolume : kTextCount;
        if (typeLabel != kTextCount)
            pair(y, typeLabel, process("Total Files"), 20, 170);
        pair(y, Successful, process("Succesfull Erased"), 350, 410, kGreen, 450 - 5);
        pair(y, Failed, process("Failed To Erase"), 450, pos.failedValue, kRed);

        y -= 33;
        draw(20, y, text(HardwareSoftware, lang), headingFace(), 10);
        y -= 15;
        pair(y, OsLabel, user("OS Name"), 20, 170);
        pair(y, OsVersion, user("OS Version"), 350, pos.osVersion);
        y -= 15;
        pair(y, ComputerName, user("Computer Name"), 20, 170);
        pair(y, MacAddress, user("MacAddress"), 350, 450);
        y -= 15;
        pair(y, Manufacturer, user("Manufacturer"), 20, 170);

        y -= 33;
        draw(20, y, text(ProcessSummary, lang), headingFace(), 10);
        y -= 15;
        pair(y, StartTime, process("ProcessStart Time"), 20, 170);
        pair(y, EndTime, process("ProcessEnd Time"), 350, 450);
        y -= 15;
        if (user("Wiping Algorithm")) {
            draw(20, y, text(Method, lang), labelFace(), 10);
            drawWrapped(170, y, m_data.algorithmName, Face::Regular, 10, 178, 12);
        }
        if (user("Verification"))
            pair(y, Verification, m_data.verificationName, 350, 450);

        y -= 44;
        draw(20, y, text(ErasureValidation, lang), headingFace(), 10);
        y -= 15;
        pair(y, ErasedBy, user("Erasure Person"), 20, 170);
        pair(y, Department, user("Department Name"), 350, 450);
        y -= 15;
        pair(y, ValidatedBy, user("Validator Person"), 20, 170);
        pair(y, Department, user("Validator Department"), 350, 450);

        // The statement wraps within the page where a language's sentence is longer than it.
        drawWrapped(20, m_height - 632, text(Statement, lang), labelFace(), 10, m_width - 40, 12);
        drawImageTop(m_data.validatorSignaturePath, 435, m_height - 662, 140, 46);
        draw(445, m_height - 712, QStringLiteral("-------------------------"), Face::Regular, 10);
        draw(470, m_height - 722, text(Validator, lang), labelFace(), 10);
        drawImageTop(m_data.technicianSignaturePath, 265, m_height - 662, 140, 46);
        draw(265, m_height - 712, QStringLiteral("-----------------------------------"),
             Face::Regular, 10);
        draw(270, m_height - 722, text(Technician, lang), labelFace(), 10);
        draw(20, m_height - 712, text(DateLabel, lang) + m_data.reportDate, labelFace(), 10);

        footer(lang, labelFace());
        m_pageNumber = 1;
        draw(m_width - 50, m_height - 772, QStringLiteral("Page ") + QString::asprintf(" %d", m_pageNumber),
             labelFace(), 7.5);
    }

    // ---- detail pages ----
    struct Row
    {
        QString text;
        QString status;
        bool canWrap;
    };

    // The detail rows of the run's kind, one at a time as they are drawn: a run of a million
    // files needs no second copy of its names. File rows come from the data's row source.
    size_t detailRowCount(const QString& type) const
    {
        if (type == u"1")
            return m_data.freeSpace.size();
        if (type == u"3" || type == u"6")
            return m_data.volumes.size();
        return 0;
    }

    static Row fileRow(const FileDataRow& f)
    {
        return {f.FilePath + QStringLiteral(" (") + FormatSize(LeadingNumber(f.FileSize))
                    + QStringLiteral("):"),
                f.FileStatus, true};
    }

    Row detailRow(const QString& type, size_t i) const
    {
        if (type == u"1") {
            const DeletedDataRow& d = m_data.freeSpace[i];
            return {d.DriveLabel + QStringLiteral(", Total Free Space: ") + d.TotalUnusedSpace
                        + QStringLiteral(" bytes, Erased Free Space: ") + d.ErasedUnusedSpace
                        + QStringLiteral(" bytes, "),
                    d.Status, true};
        }
        const VolumeDataRow& v = m_data.volumes[i];
        if (type == u"6") {
            const DiskRowText disk = DiskOfRow(v);
            return {disk.name + QStringLiteral(", Serial Number: ") + disk.serial
                        + QStringLiteral(", Size: ") + disk.size + QStringLiteral(", Total Sector: ")
                        + v.TotalSector + QStringLiteral(", Total Erased Sector: ")
                        + v.TotalErasedSector + QStringLiteral(", "),
                    v.Status, true};
        }
        return {v.DriveLabel + QStringLiteral(", ") + v.FileSystem + QStringLiteral(", Total Sector: ")
                    + v.TotalSector + QStringLiteral(", Total Erased Sector: ") + v.TotalErasedSector
                    + QStringLiteral(", "),
                v.Status, true};
    }

    void detailPageNumber()
    {
        ++m_pageNumber;
        draw(m_width - 50, 20, QStringLiteral("Page %1").arg(m_pageNumber), Face::Regular, 8);
    }

    void detailPageBreak(double& y)
    {
        detailPageNumber();
        newPage();
        y = m_height - 40;
        watermark();
        footer(0, Face::Regular);
    }

    void totalsLine()
    {
        const double y = m_height - 105;
        const auto trimmed = [](const QString& s) {
            QString t = s;
            while (!t.isEmpty() && t.back().isSpace())
                t.chop(1);
            return t;
        };
        const QString type = m_data.processType();
        const char* mode = type == u"0" ? "Erase Traces (Total: " : type == u"1" ? "Erase Free Space (Total: "
                         : type == u"2" ? "Erase File & Folders (Total: " : type == u"3" ? "Erase Volume (Total: "
                         : type == u"6" ? "Erase Disk (Total: " : nullptr;
        const std::optional<QString> total = m_data.processValue(QStringLiteral("Total Files"));
        double w0 = 0, w1 = 0, w2 = 0, w3 = 0;
        if (mode && total)
            w0 = draw(20, y, QLatin1String(mode) + trimmed(*total) + u',', Face::Bold, 8);
        if (const std::optional<QString> ok = m_data.processValue(QStringLiteral("Succesfull Erased"))) {
            w1 = draw(w0 + 25, y, QStringLiteral("Successful: ") + trimmed(*ok), Face::Bold, 8, kGreen);
            w2 = draw(w0 + w1 + 25, y, QStringLiteral(","), Face::Bold, 8);
        }
        if (const std::optional<QString> failed = m_data.processValue(QStringLiteral("Failed To Erase"))) {
            w3 = draw(w0 + w1 + w2 + 30, y, QStringLiteral("Failed: ") + trimmed(*failed), Face::Bold, 8, kRed);
            draw(w0 + w1 + w2 + w3 + 30, y, QStringLiteral(")"), Face::Bold, 8);
        }
    }

    void detailPages()
    {
        watermark();
        footer(0, m_language == kJapanese ? Face::Japanese : Face::Regular);
        const double titleX = m_width / 2 - (m_data.uiFontSize == 8 ? 92 : 103);
        draw(titleX, m_height - 60, text(DetailTitle, m_language),
             m_language == kJapanese ? Face::Japanese : Face::Bold, 16);
        line(0, m_height - 70, m_width, m_height - 70);
        totalsLine();

        double y = m_height - 135;
        const QString type = m_data.processType();
        if (type == u"0" || type == u"2") {
            QString error;
            if (!m_data.forEachFile([&](const FileDataRow& f) { detailRowLines(fileRow(f), y); },
                                    &error))
                m_readError = error.isEmpty() ? QStringLiteral("stopped") : error;
        }
        const size_t rowCount = detailRowCount(type);
        for (size_t rowIndex = 0; rowIndex < rowCount; ++rowIndex)
            detailRowLines(detailRow(type, rowIndex), y);
        detailPageNumber();
    }

    // Draws one detail row at y, breaking pages as it goes, and leaves y below it.
    void detailRowLines(const Row& row, double& y)
    {
        {
            if (y <= kLowestBaseline)
                detailPageBreak(y);
            const QString rowText = drawable(row.text);
            const Face face = faceFor(rowText, Face::Regular);
            const double w = width(rowText, face, 8);
            // Green says the item completed, in whatever language it was recorded.
            const Rgb colour = ReportData::outcomeOf(row.status) == ReportData::Outcome::Completed
                                   ? kGreen
                                   : kRed;
            if (w <= kRowWidth) {
                draw(20, y, rowText, face, 8);
                draw(w + 25, y, row.status, Face::Regular, 8, colour);
                y -= 15;
                return;
            }
            std::vector<QString> lines = wrap(rowText, face, 8, kRowWidth);
            // A row is kept on one page when a page can hold it; its lines never run into the
            // footer.
            const double height = double(lines.size()) * kRowLineSpacing;
            const double pageRoom = (m_height - 40) - kLowestBaseline;
            if (y - (height - kRowLineSpacing) <= kLowestBaseline && height <= pageRoom)
                detailPageBreak(y);
            double lastWidth = 0;
            for (size_t i = 0; i < lines.size(); ++i) {
                if (i > 0) {
                    y -= kRowLineSpacing;
                    if (y <= kLowestBaseline)
                        detailPageBreak(y);
                }
                lastWidth = draw(20, y, lines[i], face, 8);
            }
            // The status follows the end of the last line, or stands on a line of its own when
            // that line leaves no room for it.
            const QString status = drawable(row.status);
            const double statusWidth = width(status, faceFor(status, Face::Regular), 8);
            double statusX = 20 + lastWidth + 5;
            if (statusX + statusWidth > m_width - 20) {
                y -= kRowLineSpacing;
                if (y <= kLowestBaseline)
                    detailPageBreak(y);
                statusX = 20;
            }
            draw(statusX, y, row.status, Face::Regular, 8, colour);
            y -= kRowLineSpacing + 5;
        }
    }

public:
    // Why the file rows could not all be drawn; empty when they were.
    const QString& readError() const { return m_readError; }

private:

    const ReportData& m_data;
    QStringList* m_notes;
    int m_language = 0;
    PdfMemDocument m_doc;
    PageTreeBuilder m_pages{m_doc, PdfPage::CreateStandardPageSize(ePdfPageSize_Letter)};
    PdfPainter m_painter;
    PdfFont* m_regular = nullptr;
    PdfFont* m_bold = nullptr;
    struct FontState
    {
        PdfFont* font = nullptr;                      // owned by the document
        std::unique_ptr<PdfFontMetricsFreetype> metrics;
        std::vector<float> widths;                    // by code unit, see charWidth
        bool unavailable = false;                     // its file is not installed
    };
    static constexpr float kUnmeasured = -1;
    static constexpr float kMissing = -2;
    FontState m_fonts[kSlotCount];
    FT_Library m_fontLibrary = nullptr;
    Rgb m_colour = kBlack;
    bool m_colourSet = false;
    QHash<QString, std::shared_ptr<PdfImage>> m_images;
    double m_width = 612;
    double m_height = 792;
    int m_pageNumber = 0;
    QString m_readError;
};

// ---- protection and signing ------------------------------------------------------------------

QString opensslError(const char* what)
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (!code)
        return QString::fromLatin1(what);
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QLatin1String(buf));
}

QString podofoError(const PdfError& e)
{
    const char* name = PdfError::ErrorName(e.GetError());
    QString why = QString::fromLatin1(name ? name : "PDF error");
    const TDequeErrorInfo& info = e.GetCallstack();
    if (!info.empty() && !info.front().GetInformation().empty())
        why += QStringLiteral(" (%1)").arg(QString::fromStdString(info.front().GetInformation()));
    return why;
}

// Allows printing (also at full quality) and nothing else; the owner password is random and
// never kept, so nobody can lift the restriction with an empty one. Null (and error) when no
// random password can be had.
std::unique_ptr<PdfEncrypt> protection(QString* error)
{
    unsigned char raw[32];
    if (RAND_bytes(raw, sizeof raw) != 1) {
        *error = opensslError("no random owner password");
        return nullptr;
    }
    const std::string owner =
        QByteArray(reinterpret_cast<const char*>(raw), sizeof raw).toBase64().toStdString();
    OPENSSL_cleanse(raw, sizeof raw);
    return std::unique_ptr<PdfEncrypt>(PdfEncrypt::CreatePdfEncrypt(
        std::string(), owner,
        PdfEncrypt::ePdfPermissions_Print | PdfEncrypt::ePdfPermissions_HighPrint,
        PdfEncrypt::ePdfEncryptAlgorithm_AESV3R6, PdfEncrypt::ePdfKeyLength_256));
}

// The detached PKCS#7 signature of everything the signer's byte ranges cover.
bool signInto(PdfSignOutputDevice& signer, const ReportSigningIdentity& identity, QString* error)
{
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> chain(
        sk_X509_new_null(), [](STACK_OF(X509)* s) { sk_X509_free(s); });
    if (!chain) {
        *error = opensslError("out of memory");
        return false;
    }
    for (const std::shared_ptr<X509>& c : identity.chain)
        if (!sk_X509_push(chain.get(), c.get())) {
            *error = opensslError("out of memory");
            return false;
        }
    const int flags = PKCS7_DETACHED | PKCS7_BINARY | PKCS7_STREAM;
    std::unique_ptr<PKCS7, decltype(&PKCS7_free)> p7(
        PKCS7_sign(identity.certificate.get(), identity.key.get(), chain.get(), nullptr, flags),
        PKCS7_free);
    // The signed bytes pass through the digest as they are read: a document of any size is
    // signed in the memory of one buffer.
    std::unique_ptr<BIO, decltype(&BIO_free_all)> digest(p7 ? PKCS7_dataInit(p7.get(), nullptr) : nullptr,
                                                         BIO_free_all);
    if (!p7 || !digest) {
        *error = opensslError("the signature cannot be started");
        return false;
    }
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const size_t n = signer.ReadForSignature(buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (BIO_write(digest.get(), buffer.data(), int(n)) != int(n)) {
            *error = opensslError("the signed bytes cannot be read");
            return false;
        }
    }
    if (BIO_flush(digest.get()) != 1 || PKCS7_dataFinal(p7.get(), digest.get()) != 1) {
        *error = opensslError("the signature cannot be made");
        return false;
    }
    unsigned char* der = nullptr;
    const int length = i2d_PKCS7(p7.get(), &der);
    if (length <= 0) {
        *error = opensslError("the signature cannot be encoded");
        return false;
    }
    std::unique_ptr<unsigned char, void (*)(unsigned char*)> derOwner(
        der, [](unsigned char* p) { OPENSSL_free(p); });
    if (size_t(length) > signer.GetSignatureSize()) {
        *error = QStringLiteral("the signature needs %1 bytes, %2 were reserved")
                     .arg(length).arg(signer.GetSignatureSize());
        return false;
    }
    signer.SetSignature(PdfData(reinterpret_cast<const char*>(der), size_t(length)));
    signer.Flush();
    return true;
}

size_t signatureReserve(const ReportSigningIdentity& identity)
{
    size_t size = 4096 + size_t(EVP_PKEY_get_size(identity.key.get()));
    const int own = i2d_X509(identity.certificate.get(), nullptr);
    size += own > 0 ? size_t(own) : 4096;
    for (const std::shared_ptr<X509>& c : identity.chain) {
        const int n = i2d_X509(c.get(), nullptr);
        size += n > 0 ? size_t(n) : 4096;
    }
    return size;
}

// Writes the document, protected, into the file at path; signed when identity is given. While
// it is made, its streams wait in a spool file beside path (see StreamSpool); the signature is
// made over the finished file: its place (/Contents) is reserved while the document is written,
// and the byte ranges it covers and the signature itself are written into the file afterwards,
// the signed bytes read back from it. False when there is
// no document: result.error says why (the rows could not all be read, no protection), or
// signError (the signature could not be made). Throws PdfError.
bool buildDocument(const ReportData& data, const ReportSigningIdentity* identity,
                   PdfReportResult& result, QString* signError, const QString& path)
{
    QString why;
    const std::unique_ptr<PdfEncrypt> encrypt = protection(&why);
    if (!encrypt) {
        result.error = why;
        return false;
    }
    PdfOutputDevice file(QFile::encodeName(path).constData());
    std::unique_ptr<PdfSignOutputDevice> signer;
    if (identity) {
        signer = std::make_unique<PdfSignOutputDevice>(&file);
        signer->SetSignatureSize(signatureReserve(*identity));
    }
    QStringList notes;
    SpooledStreams streams(QFileInfo(path).absolutePath());
    PdfBuilder builder(data, &notes, &streams);
    builder.build();
    // A report is made from every row or not at all.
    if (!builder.readError().isEmpty()) {
        result.error = builder.readError();
        return false;
    }
    PdfMemDocument& doc = builder.document();
    result.pageCount = builder.pageCount();
    doc.SetEncrypted(*encrypt);
    if (!identity) {
        doc.Write(&file);
        file.Flush();
        result.notes = notes;
        return true;
    }

    PdfAcroForm* form = doc.GetAcroForm();
    if (!form)
        PODOFO_RAISE_ERROR_INFO(ePdfError_InvalidHandle, "no form for the signature");
    form->GetObject()->GetDictionary().AddKey(PdfName("SigFlags"), PdfObject(pdf_int64(3)));
    PdfPage first(builder.firstPage(), std::deque<PdfObject*>());
    PdfAnnotation* widget = first.CreateAnnotation(ePdfAnnotation_Widget, PdfRect(0, 0, 0, 0));
    widget->SetFlags(ePdfAnnotationFlags_Invisible | ePdfAnnotationFlags_Hidden);
    PdfSignatureField field(widget, form, &doc);
    field.SetFieldName(PdfString("SignatureFieldName"));
    field.SetSignatureDate(PdfDate());
    field.SetSignature(*signer->GetSignatureBeacon());
    doc.Write(signer.get());
    if (!signer->HasSignaturePosition()) {
        *signError = QStringLiteral("the place of the signature was not found in the document");
        return false;
    }
    signer->AdjustByteRange();
    signer->Seek(0);
    if (!signInto(*signer, *identity, signError))
        return false;
    result.notes = notes;
    return true;
}

// The file a document is made in before it goes to out: beside the file out writes, so that
// the report's names stay where the report goes, else in the temporary folder. Only the owner
// may read it, and it is removed when it is let go.
std::unique_ptr<QTemporaryFile> workFileFor(const QIODevice& out)
{
    QString folder = QDir::tempPath();
    if (const auto* file = qobject_cast<const QFileDevice*>(&out); file && !file->fileName().isEmpty())
        folder = QFileInfo(file->fileName()).absolutePath();
    return std::make_unique<QTemporaryFile>(
        QDir(folder).filePath(QStringLiteral(".vantrell-report-XXXXXX.part")));
}

// Copies the finished document to out; false (and error) when out does not take all of it.
bool copyTo(QFile& from, QIODevice& out, qint64* size, QString* error)
{
    if (!from.seek(0)) {
        *error = from.errorString();
        return false;
    }
    std::vector<char> buffer(1 << 20);
    qint64 total = 0;
    for (;;) {
        const qint64 n = from.read(buffer.data(), qint64(buffer.size()));
        if (n < 0) {
            *error = from.errorString();
            return false;
        }
        if (n == 0)
            break;
        if (out.write(buffer.data(), n) != n) {
            *error = out.errorString();
            return false;
        }
        total += n;
    }
    *size = total;
    return true;
}

} // namespace

QString PdfReportJapaneseFontFile()
{
    return QStringLiteral("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf");
}

PdfReportResult WritePdfReport(const ReportData& data, const ReportSigningIdentity& identity,
                               QIODevice& out)
{
    PdfReportResult result;
    if (data.language < 0 || data.language > 6)
        return result;
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        // Failures come back as exceptions and are reported by us; PoDoFo's own printing to
        // stderr would only duplicate them.
        PdfError::EnableDebug(false);
        PdfError::EnableLogging(false);
    });
    const std::unique_ptr<QTemporaryFile> work = workFileFor(out);
    if (!work->open()) {
        result.error = work->errorString();
        return result;
    }
    const QString path = work->fileName();

    // The finished document goes to out; when out does not take it, there is none.
    const auto finish = [&](PdfReportResult& made) {
        if (copyTo(*work, out, &made.size, &made.error))
            return true;
        made.size = 0;
        made.isSigned = false;
        return false;
    };

    QString signError;
    try {
        if (identity.isValid()) {
            if (buildDocument(data, &identity, result, &signError, path)) {
                result.isSigned = true;
                finish(result);
                return result;
            }
            if (!result.error.isEmpty())
                return result;
        } else {
            signError = QStringLiteral("no signing certificate");
        }
    } catch (const PdfError& e) {
        signError = podofoError(e);
    } catch (const std::exception& e) {
        signError = QString::fromLocal8Bit(e.what());
    }

    // Not signed: the same document without a signature field (a field with an empty
    // signature would read as a broken one), and the reason for the caller.
    PdfReportResult unsigned_;
    try {
        if (!buildDocument(data, nullptr, unsigned_, nullptr, path))
            return unsigned_;
    } catch (const PdfError& e) {
        unsigned_.error = podofoError(e);
        return unsigned_;
    } catch (const std::exception& e) {
        unsigned_.error = QString::fromLocal8Bit(e.what());
        return unsigned_;
    }
    if (finish(unsigned_))
        unsigned_.error = signError;
    return unsigned_;
}

PdfReportResult WritePdfReport(const ReportData& data, const ReportSigningIdentity& identity)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    PdfReportResult result = WritePdfReport(data, identity, buffer);
    buffer.close();
    if (result.size > 0)
        result.bytes = buffer.data();
    return result;
}
