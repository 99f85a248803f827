// The View page's sky plot and signal chart drawn from the GNSS view: the
// satellites of every system, each labelled by its system's letter and
// number, in the colours of the record's drawings.
#pragma once

class TImage;
namespace gnss {
class GnssView;
}

// Discs (widened to their label) on the sky plot's background: blue when
// used, red with a signal, button face without; satellites without
// elevation or azimuth have no place on the plot.
void DrawGnssSkySatellites(TImage& sky, const gnss::GnssView& view);
// The whole chart: a bar per satellite with a signal, at its strongest
// signal, blue when used and red otherwise.
void DrawGnssSignalChart(TImage& chart, const gnss::GnssView& view);
