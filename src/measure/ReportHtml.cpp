// The report as one self-contained HTML page: per receiver the verdict,
// the TTFF of every cycle, the fix statistics with the horizontal scatter
// and its CEP circles, C/N0 per satellite over time, and the link health.
// The plots are inline SVG; the page needs no network and no script.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cli/Utf8.h"
#include "measure/Report.h"

namespace measure {
namespace {

// text as the page's character data: valid UTF-8 (the page says so), no
// control characters, markup escaped.
std::string Escape(const std::string& text) {
  // The reserve is only a lower bound, because each escaped character grows by several bytes.
  std::string out;
  out.reserve(text.size());
  for (char c : cli::MarkupText(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // Quotes are escaped too, so the result can also stand inside a double-quoted attribute; the
      // apostrophe is left as it is.
      case '"': out += "&quot;"; break;
      default:
        // Control bytes have no place in the page.
        out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
  }
  return out;
}

// Non-finite values print as an en dash, the same mark the tables use for "not measured"; for
// example, Fixed(41.234, 1) gives "41.2".
std::string Fixed(double value, int decimals) {
  if (!std::isfinite(value)) return "–";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// A round step for about `ticks` divisions of span.
double NiceStep(double span, int ticks) {
  // The negated test also catches zero, negative and NaN spans, which would break the logarithm
  // below.
  if (!(span > 0)) return 1;
  const double raw = span / ticks;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (raw <= m * magnitude) return m * magnitude;
  return 10 * magnitude;
}

// Values within 1e-9 of zero print as 0, because the repeated additions in Axes can land on
// something like -2.8e-17 instead of 0, and %g would print that in full.
std::string Label(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", std::fabs(value) < 1e-9 ? 0.0 : value);
  return text;
}

// Keyed by the first character of a satellite's name; any other letter gets grey.
const char* SystemColour(char system) {
  switch (system) {
    case 'G': return "#1f77b4";
    case 'R': return "#d62728";
    case 'E': return "#2ca02c";
    case 'C': return "#ff7f0e";
    case 'J': return "#9467bd";
    case 'I': return "#8c564b";
    default: return "#7f7f7f";
  }
}

// Any letter not listed here is named SBAS, so unknown systems also share that caption.
const char* SystemName(char system) {
  switch (system) {
    case 'G': return "GPS";
    case 'R': return "GLONASS";
    case 'E': return "Galileo";
    case 'C': return "BeiDou";
    case 'J': return "QZSS";
    case 'I': return "NavIC";
    default: return "SBAS";
  }
}

// A plot area with axes: x and y ranges mapped to a box inside the SVG.
struct Frame {
  // The default canvas is 640 by 260 pixels; the left and bottom margins leave room for the tick
  // labels and the axis titles.
  double width = 640, height = 260;
  double left = 56, right = 16, top = 16, bottom = 40;
  double x0 = 0, x1 = 1, y0 = 0, y1 = 1;

  // Maps x0 to the box's left edge and x1 to its right edge. With the defaults and the range 0..1,
  // x = 0.5 lands at 56 + 0.5 * 568 = 340. This requires x1 != x0.
  double X(double x) const { return left + (x - x0) / (x1 - x0) * (width - left - right); }
  // Inverted because SVG's y grows downward: y0 maps to height - bottom (220 by default) and y1
  // maps to top (16).
  double Y(double y) const { return height - bottom - (y - y0) / (y1 - y0) * (height - top - bottom); }
};

// Every SVG coordinate and size goes through one decimal; a non-finite coordinate would print as
// the dash.
std::string Num(double v) { return Fixed(v, 1); }

// Width and height equal the viewBox, so one user unit is one pixel. The title element gives the
// role="img" graphic its accessible name.
std::string SvgOpen(const Frame& f, const std::string& title) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" width=\"" + Num(f.width) +
         "\" height=\"" + Num(f.height) + "\" viewBox=\"0 0 " + Num(f.width) + " " +
         Num(f.height) + "\"><title>" + Escape(title) + "</title>";
}

// Only the text is escaped; extra is spliced in raw after the anchor attribute, so it must start
// with a space and already be well-formed attribute markup.
std::string Text(double x, double y, const std::string& text, const char* anchor = "middle",
                 const char* extra = "") {
  return "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" text-anchor=\"" + anchor + "\"" + extra +
         ">" + Escape(text) + "</text>";
}

// cls picks the stroke from kStyle, for example "grid" or "p95".
std::string Line(double xa, double ya, double xb, double yb, const char* cls) {
  return "<line class=\"" + std::string(cls) + "\" x1=\"" + Num(xa) + "\" y1=\"" + Num(ya) +
         "\" x2=\"" + Num(xb) + "\" y2=\"" + Num(yb) + "\"/>";
}

// Grid lines and labels on both axes, with the axis titles.
std::string Axes(const Frame& f, const std::string& xTitle, const std::string& yTitle,
                 bool xTicks = true) {
  std::string s;
  // The y axis gets about five divisions; the x axis below gets about eight.
  const double ys = NiceStep(f.y1 - f.y0, 5);
  // Ticks start at the first multiple of the step at or above y0. The 1e-9 slack keeps the top
  // tick when the summed steps overshoot y1 slightly. For example, y0 = 0 and y1 = 44 with step 10
  // gives 0, 10, 20, 30 and 40.
  for (double y = std::ceil(f.y0 / ys) * ys; y <= f.y1 + 1e-9; y += ys) {
    s += Line(f.left, f.Y(y), f.width - f.right, f.Y(y), "grid");
    s += Text(f.left - 6, f.Y(y) + 4, Label(y), "end");
  }
  // The TTFF plot turns these off and labels its bars with cycle numbers instead.
  if (xTicks) {
    const double xs = NiceStep(f.x1 - f.x0, 8);
    for (double x = std::ceil(f.x0 / xs) * xs; x <= f.x1 + 1e-9; x += xs) {
      s += Line(f.X(x), f.top, f.X(x), f.height - f.bottom, "grid");
      s += Text(f.X(x), f.height - f.bottom + 16, Label(x));
    }
  }
  s += "<rect class=\"frame\" x=\"" + Num(f.left) + "\" y=\"" + Num(f.top) + "\" width=\"" +
       Num(f.width - f.left - f.right) + "\" height=\"" + Num(f.height - f.top - f.bottom) +
       "\"/>";
  s += Text((f.left + f.width - f.right) / 2, f.height - 6, xTitle);
  // The y title is rotated by -90 degrees about its own anchor point, so it reads from bottom to
  // top.
  s += Text(14, (f.top + f.height - f.bottom) / 2, yTitle, "middle",
            (" transform=\"rotate(-90 14 " + Num((f.top + f.height - f.bottom) / 2) + ")\"").c_str());
  return s;
}

// Centred on the whole canvas rather than on the plot box.
std::string NoData(const Frame& f, const std::string& text) {
  return Text(f.width / 2, f.height / 2, text, "middle", " class=\"nodata\"");
}

std::string TtffPlot(const ReceiverReport& r) {
  Frame f;
  std::string s = SvgOpen(f, "Time to first fix per cycle");
  // Even without cycles, the plot keeps its axes, so the section looks the same, and it carries a
  // message.
  if (r.cycles.empty()) {
    // A non-empty unit range keeps Frame's divisions away from zero.
    f.x0 = 0.5, f.x1 = 1.5, f.y0 = 0, f.y1 = 1;
    return s + Axes(f, "cycle", "TTFF (s)", false) + NoData(f, "no TTFF cycles") + "</svg>";
  }
  // Starting at 1 s gives a non-zero y range even when every cycle took 0 s.
  double top = 1;
  for (const TtffCycle& c : r.cycles) top = std::max(top, c.seconds);
  f.x0 = 0.5;
  // Cycle i sits at x = i, with half a slot of margin at each end.
  f.x1 = static_cast<double>(r.cycles.size()) + 0.5;
  f.y0 = 0;
  // The 10 % headroom leaves space for the "no fix" labels above the tallest bars.
  f.y1 = top * 1.1;
  s += Axes(f, "cycle", "TTFF (s)", false);
  const double slot = (f.width - f.left - f.right) / static_cast<double>(r.cycles.size());
  // Each bar takes 70 % of its slot, and at least 1 px. For example, 568 px over 10 cycles gives a
  // slot of 56.8 px and a bar of 39.76 px.
  const double bar = std::max(1.0, slot * 0.7);
  // Limits the x labels to about 20. Integer division means 45 cycles label every 2nd cycle, and
  // up to 39 cycles label every one.
  const std::size_t labelEvery = std::max<std::size_t>(1, r.cycles.size() / 20);
  for (std::size_t i = 0; i < r.cycles.size(); ++i) {
    const TtffCycle& c = r.cycles[i];
    const double x = f.X(static_cast<double>(i + 1));
    // A failed cycle is drawn as a red bar whose height is the time it waited; the tooltip tells a
    // fix, an ignored reset and a time-out apart.
    s += "<rect class=\"" + std::string(c.fixed ? "bar" : "bar failed") + "\" x=\"" +
         Num(x - bar / 2) + "\" y=\"" + Num(f.Y(c.seconds)) + "\" width=\"" + Num(bar) +
         "\" height=\"" + Num(f.Y(0) - f.Y(c.seconds)) + "\"><title>cycle " +
         std::to_string(c.number) + ": " +
         (c.fixed          ? Fixed(c.seconds, 2) + " s"
          : c.resetIgnored ? "reset ignored, " + Fixed(c.seconds, 0) + " s waited"
                           : "no fix in " + Fixed(c.seconds, 0) + " s") +
         "</title></rect>";
    if (!c.fixed)
      s += Text(x, f.Y(c.seconds) - 4, c.resetIgnored ? "reset ignored" : "no fix", "middle",
                " class=\"nofix\"");
    // The label shows the cycle's own number, not its position in the vector.
    if (i % labelEvery == 0) s += Text(x, f.height - f.bottom + 16, std::to_string(c.number));
  }
  const TtffSummary sum = SummarizeTtff(r.cycles);
  // The p95 line is drawn only when at least one cycle got a fix, because the distribution covers
  // fixed cycles only.
  if (sum.seconds.count > 0) {
    s += Line(f.left, f.Y(sum.seconds.p95), f.width - f.right, f.Y(sum.seconds.p95), "p95");
    s += Text(f.width - f.right - 4, f.Y(sum.seconds.p95) - 4,
              "p95 " + Fixed(sum.seconds.p95, 1) + " s", "end", " class=\"p95label\"");
  }
  return s + "</svg>";
}

std::string ScatterPlot(const ReceiverReport& r) {
  Frame f;
  // The canvas is square. Note that the ring radii below use the horizontal pixel scale only.
  f.width = 420, f.height = 420, f.left = 56, f.right = 16, f.top = 16, f.bottom = 40;
  std::string s = SvgOpen(f, "Horizontal scatter with CEP50 and CEP95");
  const PositionStatistics& p = r.statistics.position;
  // The range is at least 1 m and reaches 25 % beyond CEP95, so that ring fits inside the box.
  double reach = std::max(p.cep95 * 1.25, 1.0);
  // The range then grows to the farthest point on either axis.
  for (const ScatterPoint& q : r.scatter) reach = std::max(reach, std::max(std::fabs(q.east), std::fabs(q.north)));
  const double step = NiceStep(reach * 2, 4);
  // Rounds the reach up to a multiple of a step of about a quarter of the full span. For example,
  // reach 3.3 gives a span of 6.6, a raw step of 1.65, a step of 2, and so axes from -4 to 4.
  reach = std::ceil(reach / step) * step;
  f.x0 = -reach, f.x1 = reach, f.y0 = -reach, f.y1 = reach;
  s += Axes(f, "east (m)", "north (m)");
  // With no points, the axes still show but no rings are drawn.
  if (r.scatter.empty()) return s + NoData(f, "no 3D fixes") + "</svg>";
  for (const ScatterPoint& q : r.scatter)
    s += "<circle class=\"pt\" cx=\"" + Num(f.X(q.east)) + "\" cy=\"" + Num(f.Y(q.north)) +
         "\" r=\"1.6\"/>";
  // Pixels per metre along east; the rings are sized with it.
  const double scale = (f.width - f.left - f.right) / (f.x1 - f.x0);
  const auto ring = [&](double radius, const char* cls, const std::string& name) {
    std::string out = "<circle class=\"" + std::string(cls) + "\" cx=\"" + Num(f.X(0)) +
                      "\" cy=\"" + Num(f.Y(0)) + "\" r=\"" + Num(radius * scale) + "\"/>";
    // The label sits on the ring at 45 degrees (0.7071 is cos 45°), 3 px outside it; y is
    // subtracted because up is negative in SVG.
    out += Text(f.X(0) + radius * scale * 0.7071 + 3, f.Y(0) - radius * scale * 0.7071 - 3,
                name + " " + Fixed(radius, 2) + " m", "start", (" class=\"" + std::string(cls) + "label\"").c_str());
    return out;
  };
  s += ring(p.cep50, "cep50", "CEP50");
  s += ring(p.cep95, "cep95", "CEP95");
  // Draws a 12 px cross-hair at the origin, which is the centre the statistics measured against.
  s += "<path class=\"centre\" d=\"M" + Num(f.X(0) - 6) + " " + Num(f.Y(0)) + "h12M" +
       Num(f.X(0)) + " " + Num(f.Y(0) - 6) + "v12\"/>";
  return s + "</svg>";
}

// Sorts the labels by height and moves them apart, 9 px where there is room
// (closer when there are too many), keeping them between top and bottom.
void SpreadLabels(std::vector<std::pair<double, std::string>>& labels, double top, double bottom) {
  // Needed because size() - 1 would wrap around for an empty vector. For one label, size() - 1 is
  // 0, and the max turns the divisor into 1.
  if (labels.empty()) return;
  std::sort(labels.begin(), labels.end());
  // For example, 40 px of room for 7 labels gives min(9, 40 / 6) = 6.67 px.
  const double gap = std::min(9.0, (bottom - top) / std::max<std::size_t>(1, labels.size() - 1));
  double previous = top - gap;
  // The forward pass pushes each label down to at least one gap below the one before it, so the
  // first label can sit at top.
  for (auto& label : labels) previous = label.first = std::max(label.first, previous + gap);
  double next = bottom + gap;
  // The backward pass pulls labels up so the last is at most bottom and the gap still holds. For
  // example, top 10, bottom 30 and heights 29, 30, 30 give a gap of 9; the forward pass yields 29,
  // 39, 48, and the backward pass yields 12, 21, 30.
  for (auto it = labels.rbegin(); it != labels.rend(); ++it) next = it->first = std::min(it->first, next - gap);
}

constexpr std::size_t kLabelledTracks = 12;  // per plot; weaker ones are drawn grey, unnamed

// An empty track ranks as 0 rather than dividing by zero.
double MeanCn0(const Cn0Track& t) {
  double sum = 0;
  for (float c : t.cn0) sum += c;
  return t.cn0.empty() ? 0 : sum / static_cast<double>(t.cn0.size());
}

// One system's satellites: the strongest (by mean C/N0) in the system's
// colour, each named at its line's end; the rest thin and grey.
std::string Cn0SystemPlot(char system, std::vector<const Cn0Track*> tracks, double end, double top) {
  Frame f;
  f.height = 200;
  // The wider right margin makes room for the satellite names at the lines' ends.
  f.right = 44;
  std::string s = SvgOpen(f, std::string("C/N0 per satellite over time, ") + SystemName(system));
  // Every system's plot gets the same end and top from Cn0Plot, so the plots can be compared
  // directly.
  f.x0 = 0, f.x1 = end, f.y0 = 0, f.y1 = top;
  s += Axes(f, "time (s)", "C/N0 (dB-Hz)");
  // The stable sort keeps the input order among equal means; MeanCn0 is recomputed for each
  // comparison.
  std::stable_sort(tracks.begin(), tracks.end(),
                   [](const Cn0Track* a, const Cn0Track* b) { return MeanCn0(*a) > MeanCn0(*b); });
  const std::size_t named = std::min(tracks.size(), kLabelledTracks);
  std::vector<std::pair<double, std::string>> ends;  // label height and name
  std::vector<double> endX;
  // Walks from the weakest track to the strongest, so the coloured lines are drawn over the grey
  // ones.
  for (std::size_t i = tracks.size(); i-- > 0;) {  // the strongest drawn last, on top
    const Cn0Track& t = *tracks[i];
    const bool strong = i < named;
    s += "<polyline class=\"track" + std::string(strong ? "" : " weak") + "\" stroke=\"" +
         (strong ? SystemColour(system) : "#b0b0b0") + "\" points=\"";
    // Relies on cn0 having an entry for every time.
    for (std::size_t k = 0; k < t.time.size(); ++k)
      s += Num(f.X(t.time[k])) + "," + Num(f.Y(t.cn0[k])) + " ";
    s += "\"><title>" + Escape(t.satellite) + "</title></polyline>";
  }
  struct Label {
    double y, x;
    std::string name;
  };
  std::vector<Label> labels;
  for (std::size_t i = 0; i < named; ++i) {
    const Cn0Track& t = *tracks[i];
    // The label goes 3 px right of the track's last point, with its baseline 3 px lower; a track
    // without samples gets no label.
    if (!t.time.empty()) labels.push_back({f.Y(t.cn0.back()) + 3, f.X(t.time.back()) + 3, t.satellite});
  }
  // Apart vertically, in the order of their lines' ends.
  std::sort(labels.begin(), labels.end(), [](const Label& a, const Label& b) { return a.y < b.y; });
  for (const Label& l : labels) ends.emplace_back(l.y, l.name);
  // Labels are kept between 9 px below the box top and 3 px below its bottom edge.
  SpreadLabels(ends, f.top + 9, f.height - f.bottom + 3);
  for (std::size_t i = 0; i < labels.size(); ++i)
    s += Text(labels[i].x, ends[i].first, ends[i].second, "start", " class=\"satlabel\"");
  std::string caption = SystemName(system);
  // The caption is extended only when some tracks went grey; for example, 15 GPS tracks give "GPS:
  // the 12 strongest of 15 named".
  if (tracks.size() > named)
    caption += ": the " + std::to_string(named) + " strongest of " + std::to_string(tracks.size()) +
               " named";
  s += Text(f.left + 6, f.top + 12, caption, "start", " class=\"plotcaption\"");
  return s + "</svg>";
}

// One small plot per satellite system, on the same axes.
std::string Cn0Plot(const ReceiverReport& r) {
  // The floors of 1 s and 50 dB-Hz keep a range on empty or weak data.
  double end = 1, top = 50;
  std::string systems;
  for (const Cn0Track& t : r.cn0Tracks) {
    // An unnamed track is skipped, because its system comes from the name's first character.
    if (t.satellite.empty()) continue;
    if (!t.time.empty()) end = std::max(end, t.time.back());
    for (float c : t.cn0) top = std::max(top, static_cast<double>(c));
    // Distinct system letters are collected in first-seen order, which sets the order of the
    // plots.
    if (systems.find(t.satellite[0]) == std::string::npos) systems += t.satellite[0];
  }
  // Rounds the top up to a multiple of ten: a peak of 47.5 stays at the floor of 50, and a peak of
  // 52 becomes 60.
  top = std::ceil(top / 10) * 10;
  // With no named track, a single placeholder plot takes the place of the per-system ones.
  if (systems.empty()) {
    Frame f;
    f.height = 200;
    std::string s = SvgOpen(f, "C/N0 per satellite over time");
    f.x0 = 0, f.x1 = end, f.y0 = 0, f.y1 = top;
    return s + Axes(f, "time (s)", "C/N0 (dB-Hz)") + NoData(f, "no satellite signals") + "</svg>";
  }
  std::string s;
  for (char system : systems) {
    std::vector<const Cn0Track*> tracks;
    for (const Cn0Track& t : r.cn0Tracks)
      if (!t.satellite.empty() && t.satellite[0] == system) tracks.push_back(&t);
    s += Cn0SystemPlot(system, std::move(tracks), end, top);
  }
  return s;
}

// Both cells are escaped, so callers pass plain text, never markup.
std::string Row(const std::string& name, const std::string& value) {
  return "<tr><th>" + Escape(name) + "</th><td>" + Escape(value) + "</td></tr>";
}

// The unit follows the maximum only, for example "32.1 / 38.4 / 44.0 dB-Hz".
std::string MinMedMax(const Distribution& d, int decimals, const char* unit) {
  if (d.count == 0) return "–";
  return Fixed(d.min, decimals) + " / " + Fixed(d.median, decimals) + " / " +
         Fixed(d.max, decimals) + unit;
}

std::string TtffSection(const ReceiverReport& r) {
  std::string s = "<h3>Time to first fix</h3>";
  // The plot is still appended; with no cycles it carries its "no TTFF cycles" message.
  if (!r.ttffRun) return s + "<p class=\"muted\">No start cycles were run.</p>" + TtffPlot(r);
  const TtffSummary t = SummarizeTtff(r.cycles);
  s += "<p>" + std::to_string(t.cycles) + " " + StartKindName(r.ttff.start) +
       " starts, each timed from the reset to the " + Escape(TtffDefinition(r.ttff)) +
       " after the reset's effect, time-out " + Fixed(r.ttff.timeoutSeconds, 0) + " s";
  if (t.seconds.count > 0)
    s += ": min " + Fixed(t.seconds.min, 2) + " s, median " + Fixed(t.seconds.median, 2) +
         " s, mean " + Fixed(t.seconds.mean, 2) + " s, p95 " + Fixed(t.seconds.p95, 2) +
         " s, max " + Fixed(t.seconds.max, 2) + " s";
  // failed includes the ignored resets, so the time-outs are the difference. For example, 3 failed
  // with 1 ignored reset prints "2 timed out; 1 reset ignored".
  if (t.failed > t.resetIgnored)
    s += "; <b class=\"bad\">" + std::to_string(t.failed - t.resetIgnored) + " timed out</b>";
  if (t.resetIgnored > 0)
    s += "; <b class=\"bad\">" + std::to_string(t.resetIgnored) + " reset ignored</b>";
  s += ".</p>" + TtffPlot(r);
  return s;
}

std::string StatisticsSection(const ReceiverReport& r) {
  const FixStatisticsResult& st = r.statistics;
  const PositionStatistics& p = st.position;
  std::string s = "<h3>Fix statistics</h3><div class=\"pair\"><table>";
  s += Row("Epochs", std::to_string(st.epochs) + " in " + Fixed(st.seconds, 1) + " s measured" +
                        (r.staticSeconds > 0 ? " (" + Fixed(r.staticSeconds, 1) + " s asked)" : ""));
  if (st.estimated > 0) s += Row("Estimated (no fix)", std::to_string(st.estimated) + " epochs");
  // Shows a dash when there were no epochs, rather than a percentage of nothing.
  s += Row("Availability (3D)", st.epochs ? Fixed(st.availabilityPercent, 1) + " %" : "–");
  s += Row("Against", p.againstReference ? "the reference position" : "the mean position");
  // The position figures appear only once there is at least one fix.
  if (p.fixes > 0) {
    s += Row("Centre", Fixed(p.centre.lat, 7) + "°, " + Fixed(p.centre.lon, 7) + "°, " +
                           Fixed(p.centre.alt, 1) + " m above mean sea level");
    s += Row("CEP50 / CEP95", Fixed(p.cep50, 2) + " m / " + Fixed(p.cep95, 2) + " m");
    s += Row("2DRMS", Fixed(p.drms2, 2) + " m");
    s += Row("Vertical 95 %", Fixed(p.vertical95, 2) + " m");
  }
  s += Row("C/N0, strongest 4 (min / median / max)", MinMedMax(st.cn0Top4, 1, " dB-Hz"));
  s += Row("Satellites used (min / median / max)", MinMedMax(st.satsUsed, 0, ""));
  // The scatter sits beside the table inside the flex "pair" container.
  s += "</table>" + ScatterPlot(r) + "</div>";
  s += "<h3>C/N0 per satellite</h3>" + Cn0Plot(r);
  return s;
}

std::string HealthSection(const LinkHealthSnapshot& h) {
  std::string s = "<h3>Link health</h3><div class=\"pair\"><table>";
  s += Row("Lines", std::to_string(h.lines));
  s += Row("Checksum rejects", std::to_string(h.rejected));
  s += Row("Without checksum", std::to_string(h.noChecksum));
  s += Row("Noise bytes", std::to_string(h.noiseBytes));
  s += Row("Lines too long", std::to_string(h.tooLong));
  s += Row("Lines cut off", std::to_string(h.cutLines));
  s += Row("Text after the checksum", std::to_string(h.trailingText));
  s += Row("Binary frames", std::to_string(h.binaryFrames));
  s += Row("Epochs / missed", std::to_string(h.epochs) + " / " + std::to_string(h.epochsMissed));
  s += Row("Missed: skipped by the receiver / lost on the link",
           std::to_string(h.epochsSkipped) + " / " + std::to_string(h.epochsLost));
  s += Row("Output rate", h.epochRateHz > 0 ? Fixed(h.epochRateHz, 2) + " Hz" : "–");
  // The note joins the parenthesis only when the line is exceeded. A negative loadPercent means no
  // load figure, and then the whole parenthesis, note included, is left out.
  const std::string beyond = h.fasterThanLine ? "; " + FasterThanLineNote(h) : "";
  s += Row("Bytes per second",
           Fixed(h.bytesPerSecond, 0) +
               (h.loadPercent >= 0 ? " (" + Fixed(h.loadPercent, 1) + " % of the line" + beyond + ")" : ""));
  s += "</table><table><tr><th>Sentence</th><th>count</th><th>rejected</th><th>rate</th></tr>";
  // One row per sentence kind, in the snapshot's order.
  for (const SentenceKindHealth& k : h.kinds)
    s += "<tr><td>" + Escape(k.name) + "</td><td>" + std::to_string(k.count) + "</td><td>" +
         std::to_string(k.rejected) + "</td><td>" + Fixed(k.rateHz, 2) + " Hz</td></tr>";
  return s + "</table></div>";
}

std::string CriteriaSection(const ReceiverReport& r) {
  // Without criteria or faults, the receiver gets no criteria table.
  if (r.criteria.empty()) return "";
  std::string s = "<table class=\"criteria\">";
  for (const CriterionResult& c : r.criteria)
    s += "<tr><td class=\"" + std::string(c.passed ? "good" : "bad") + "\">" +
         (c.passed ? "pass" : "FAIL") + "</td><th>" + Escape(c.name) + "</th><td>" +
         Escape(c.message) + "</td></tr>";
  return s + "</table>";
}

std::string RtkSection(const ReceiverReport& r) {
  // The RTK section appears only when a corrections source was used.
  if (r.corrections.empty()) return {};
  const RtkResult& k = r.rtk;
  // A negative time means the state was never reached; it shows as a dash, followed by
  // timesAbsent's reason when there is one.
  const auto seconds = [&k](double s) {
    if (s >= 0) return Fixed(s, 2) + " s";
    return k.timesAbsent.empty() ? std::string("–") : "– (" + k.timesAbsent + ")";
  };
  std::string s = "<h3>RTK</h3><div class=\"pair\"><table>";
  s += Row("Corrections", r.corrections + " (" + std::to_string(k.bytes) + " bytes)");
  if (!r.correctionsState.empty()) s += Row("Last state", r.correctionsState);
  s += Row("Time to RTK float", seconds(k.timeToFloat));
  s += Row("Time to RTK fixed", seconds(k.timeToFixed));
  s += Row("RTK fixed / float",
           k.epochs > 0 ? Fixed(k.fixedPercent, 1) + " % / " + Fixed(k.floatPercent, 1) + " % of " +
                              std::to_string(k.epochs) + " epochs"
                        : "–");
  s += Row("Fixed CEP50 / CEP95",
           k.fixedPositions > 0 ? Fixed(k.cep50, 3) + " m / " + Fixed(k.cep95, 3) + " m" : "–");
  return s + "</table></div>";
}

std::string ReceiverSection(const ReceiverReport& r) {
  const bool passed = Passed(r);
  std::string s = "<section><h2><span class=\"verdict " + std::string(passed ? "good" : "bad") +
                  "\">" + (passed ? "PASS" : "FAIL") + "</span> " + Escape(r.name) + "</h2>";
  // Falls back to the port name when no device was resolved.
  s += "<p class=\"muted\">" + Escape(r.device.empty() ? r.name : r.device);
  if (r.baud > 0) s += ", " + std::to_string(r.baud) + " bit/s";
  if (!r.commandSet.empty()) s += ", " + Escape(r.commandSet) + " commands";
  s += "</p>";
  if (!r.error.empty()) s += "<p class=\"bad\">" + Escape(r.error) + "</p>";
  if (!r.stopped.empty()) s += "<p class=\"bad\">" + Escape(r.stopped) + "</p>";
  // A receiver that could not be tested still gets every subsection, each showing its empty state.
  s += CriteriaSection(r) + TtffSection(r) + StatisticsSection(r) + RtkSection(r) + HealthSection(r.health);
  return s + "</section>";
}

// The class names here must match the ones the builders above emit; renaming one means changing
// both places.
constexpr const char kStyle[] = R"(
body{font:14px/1.4 "DejaVu Sans",Arial,sans-serif;color:#222;margin:24px auto;max-width:1100px;padding:0 16px}
h1{font-size:22px;margin:0 0 4px}h2{font-size:18px;margin:0 0 4px}h3{font-size:15px;margin:18px 0 6px}
section{border-top:2px solid #ccc;margin-top:24px;padding-top:12px}
.muted{color:#666}.good{color:#1a7f37}.bad{color:#c62828}
.verdict{display:inline-block;padding:1px 8px;border-radius:4px;color:#fff;font-size:14px}
.verdict.good{background:#1a7f37}.verdict.bad{background:#c62828}
table{border-collapse:collapse;margin:4px 0}th,td{padding:2px 10px 2px 0;text-align:left;vertical-align:top}
th{font-weight:600}.pair{display:flex;gap:32px;flex-wrap:wrap;align-items:flex-start}
svg{font:11px "DejaVu Sans",Arial,sans-serif;background:#fff;display:block;margin:4px 0}
.grid{stroke:#e4e4e4}.frame{fill:none;stroke:#999}.nodata{fill:#888;font-size:13px}
.bar{fill:#4a7fc1}.bar.failed{fill:#d9534f}.nofix{fill:#c62828;font-size:10px}.p95{stroke:#e08a00;stroke-dasharray:5 3}.p95label{fill:#b86e00}
.pt{fill:#4a7fc1;fill-opacity:.45}.cep50,.cep95{fill:none;stroke-width:1.5}
.cep50{stroke:#1a7f37}.cep95{stroke:#c62828;stroke-dasharray:6 3}
.cep50label{fill:#1a7f37}.cep95label{fill:#c62828}.centre{stroke:#222;stroke-width:1.2}
.track{fill:none;stroke-width:1.2;stroke-opacity:.85}.track.weak{stroke-width:.8}.satlabel{font-size:9px;fill:#555}
.plotcaption{font-size:11px;fill:#333}
)";

}  // namespace

std::string ReportHtml(const Report& report) {
  int passed = 0;
  // Counted first because the header line reports it before the sections.
  for (const ReceiverReport& r : report.receivers) passed += Passed(r) ? 1 : 0;
  // The utf-8 declaration is what Escape's valid UTF-8 output relies on.
  std::string s = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                  "<title>Receiver test report</title><style>";
  s += kStyle;
  // An empty version drops its leading space as well.
  s += "</style></head><body><h1>Receiver test report</h1><p class=\"muted\">" +
       Escape(report.tool) + (report.version.empty() ? "" : " " + Escape(report.version)) + ", " +
       Escape(report.generated) + " — " + std::to_string(passed) + " of " +
       std::to_string(report.receivers.size()) + " receivers passed</p>";
  for (const ReceiverReport& r : report.receivers) s += ReceiverSection(r);
  // The page ends with a line feed, like the JSON writer's output.
  return s + "</body></html>\n";
}

}  // namespace measure
