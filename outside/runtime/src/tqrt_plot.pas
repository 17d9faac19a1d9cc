{ The plot of a run: the chosen outputs against time in a PNG image, with axes whose ticks fall at
  steps of 1, 2 or 5 times a power of ten, a light grid, up to eight curves in colours told apart
  easily, a legend with the dotted names and the event instants as short marks on the time axis.

  Text goes through FreeType with DejaVu Sans when the library and the font load; otherwise through a
  small bitmap font built into the runtime, which has the ASCII characters and the Cyrillic letters
  (anything else is drawn as "?"). The environment variable TQRT_PLOT_FONT names another font file;
  one that does not load makes the plot use the built-in font. }
unit tqrt_plot;

{$mode objfpc}{$H+}

interface

type
  { The points of one curve, at most four per bin of time: in each bin the first, the lowest, the
    highest and the last value, in their order; a NaN (where the curve has no value, such as a
    variable of an activity that is not active) breaks the line and is kept once. }
  TPlotCurve = record
    Times, Values: array of Double;
    Count: Integer;
    { the bin of the points from BinStart on; -1 after a break }
    Bin: Int64;
    BinStart: Integer;
  end;

  { What the plot draws: the curves over [TimeFrom, TimeTo] cut into Bins bins of time (more than the
    picture has columns of pixels), so that a long run draws what its every row would while it keeps
    a number of points that grows with the width of the picture, not with the rows; and the event
    instants, at most one a bin. }
  TPlotData = class
  private
    FFrom, FTo: Double;
    FBins: Integer;
    FLastEventBin: Int64;
    function BinOf(t: Double): Int64;
    procedure AddPoint(var C: TPlotCurve; t, v: Double);
  public
    Names: array of string;
    Curves: array of TPlotCurve;
    EventTimes: array of Double;
    constructor Create(const CurveNames: array of string; TimeFrom, TimeTo: Double; Bins: Integer);
    { A row of the run: its time and one value per curve. }
    procedure AddRow(t: Double; const V: array of Double);
    procedure AddEvent(t: Double);
    { The points of every curve together. }
    function Count: Integer;
  end;

{ Draws Data over [TimeFrom, TimeTo] into a Width x Height PNG named FileName, titled Title. Font
  tells which font wrote the text. Raises an exception when the file cannot be written. }
procedure WritePlot(const FileName, Title: string; Data: TPlotData; Width, Height: Integer;
  TimeFrom, TimeTo: Double; out Font: string);

{ The ticks of [Lo, Hi]: the step (1, 2 or 5 times a power of ten) that gives at most MaxTicks of them,
  and the first tick at or above Lo. }
procedure NiceTicks(Lo, Hi: Double; MaxTicks: Integer; out Step, First: Double);

{ A tick's label: the shortest of the plain forms that keeps the step's digits. }
function TickText(v, Step: Double): string;

var
  { The font file the text is drawn with ('' for DejaVu Sans where it is installed): the environment
    variable TQRT_PLOT_FONT at start. }
  PlotFontFile: string = '';

implementation

uses
  SysUtils, Math, FPImage, FPCanvas, FPImgCanv, FPWritePNG, freetypehdyn, ftfont;

{$I tqrt_plot_font.inc}

const
  { Eight colours told apart also by most colour-blind readers. }
  CurveColours: array[0..7] of record R, G, B: Byte; end = (
    (R: $00; G: $72; B: $B2), (R: $D5; G: $5E; B: $00), (R: $00; G: $9E; B: $73), (R: $CC; G: $79; B: $A7),
    (R: $E6; G: $9F; B: $00), (R: $56; G: $B4; B: $E9), (R: $00; G: $00; B: $00), (R: $A0; G: $20; B: $20));
  DefaultFontFiles: array[0..1] of string = (
    '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf', '/usr/share/fonts/dejavu/DejaVuSans.ttf');
  FreeTypeLibraries: array[0..1] of string = ('libfreetype.so.6', 'libfreetype.so');

function Rgb(R, G, B: Byte): TFPColor;
begin
  Result.Red := R * $101;
  Result.Green := G * $101;
  Result.Blue := B * $101;
  Result.Alpha := alphaOpaque;
end;

{ --- The rows ---------------------------------------------------------------------------------------- }

constructor TPlotData.Create(const CurveNames: array of string; TimeFrom, TimeTo: Double; Bins: Integer);
var
  k: Integer;
begin
  inherited Create;
  FFrom := TimeFrom;
  FTo := TimeTo;
  FBins := Max(1, Bins);
  FLastEventBin := -1;
  SetLength(Names, Length(CurveNames));
  SetLength(Curves, Length(CurveNames));
  for k := 0 to High(CurveNames) do
  begin
    Names[k] := CurveNames[k];
    Curves[k] := Default(TPlotCurve);
    Curves[k].Bin := -1;
  end;
end;

function TPlotData.BinOf(t: Double): Int64;
begin
  if not (FTo > FFrom) then
    Exit(0);
  Result := Floor(EnsureRange((t - FFrom) / (FTo - FFrom), 0, 1) * FBins);
end;

procedure TPlotData.AddPoint(var C: TPlotCurve; t, v: Double);
var
  lo, hi, k, n: Integer;
  keep: array[0..3] of Integer;
begin
  if IsNan(v) or IsInfinite(v) then
  begin
    if (C.Count > 0) and IsNan(C.Values[C.Count - 1]) then
      Exit;
    v := NaN;
  end;
  if C.Count = Length(C.Times) then
  begin
    SetLength(C.Times, Max(64, 2 * C.Count));
    SetLength(C.Values, Length(C.Times));
  end;
  C.Times[C.Count] := t;
  C.Values[C.Count] := v;
  Inc(C.Count);
  if IsNan(v) then
  begin
    C.Bin := -1;
    Exit;
  end;
  if BinOf(t) <> C.Bin then
  begin
    C.Bin := BinOf(t);
    C.BinStart := C.Count - 1;
    Exit;
  end;
  if C.Count - C.BinStart <= 4 then
    Exit;
  { five points in the bin: keep the first, the lowest, the highest and the last, in their order }
  lo := C.BinStart;
  hi := C.BinStart;
  for k := C.BinStart + 1 to C.Count - 1 do
  begin
    if C.Values[k] < C.Values[lo] then
      lo := k;
    if C.Values[k] > C.Values[hi] then
      hi := k;
  end;
  n := 0;
  for k := C.BinStart to C.Count - 1 do
    if (k = C.BinStart) or (k = lo) or (k = hi) or (k = C.Count - 1) then
    begin
      keep[n] := k;
      Inc(n);
    end;
  for k := 0 to n - 1 do
  begin
    C.Times[C.BinStart + k] := C.Times[keep[k]];
    C.Values[C.BinStart + k] := C.Values[keep[k]];
  end;
  C.Count := C.BinStart + n;
end;

procedure TPlotData.AddRow(t: Double; const V: array of Double);
var
  c: Integer;
begin
  for c := 0 to High(Curves) do
    AddPoint(Curves[c], t, V[c]);
end;

procedure TPlotData.AddEvent(t: Double);
begin
  if BinOf(t) = FLastEventBin then
    Exit;
  FLastEventBin := BinOf(t);
  SetLength(EventTimes, Length(EventTimes) + 1);
  EventTimes[High(EventTimes)] := t;
end;

function TPlotData.Count: Integer;
var
  c: Integer;
begin
  Result := 0;
  for c := 0 to High(Curves) do
    Inc(Result, Curves[c].Count);
end;

{ --- Ticks ------------------------------------------------------------------------------------------- }

procedure NiceTicks(Lo, Hi: Double; MaxTicks: Integer; out Step, First: Double);
const
  Factors: array[0..2] of Double = (1, 2, 5);
var
  raw, power: Double;
  k: Integer;
begin
  raw := (Hi - Lo) / Max(1, MaxTicks - 1);
  if not (raw > 0) then
    raw := Max(Abs(Lo), 1) * 1E-3;
  power := IntPower(10, Floor(Log10(raw)));
  Step := 10 * power;
  for k := 0 to 2 do
    if Factors[k] * power >= raw * (1 - 1E-9) then
    begin
      Step := Factors[k] * power;
      Break;
    end;
  First := Ceil(Lo / Step - 1E-9) * Step;
end;

function TickText(v, Step: Double): string;
var
  digits: Integer;
  fs: TFormatSettings;
begin
  fs := DefaultFormatSettings;
  fs.DecimalSeparator := '.';
  if Abs(v) < Step * 1E-6 then
    v := 0;
  if (Abs(v) >= 1E6) or ((v <> 0) and (Abs(v) < 1E-4)) then
    Exit(FloatToStrF(v, ffExponent, 3, 0, fs));
  digits := Max(0, -Floor(Log10(Step) + 1E-9));
  Result := FloatToStrF(v, ffFixed, 15, digits, fs);
end;

{ --- Text ---------------------------------------------------------------------------------------------- }

type
  { What the plot needs of a font: the size of a text and drawing it with its top left corner given. }
  TPlotText = class
    function TextWidth(const S: UnicodeString): Integer; virtual; abstract;
    function LineHeight: Integer; virtual; abstract;
    procedure Draw(Canvas: TFPCustomCanvas; X, Y: Integer; const S: UnicodeString; const Colour: TFPColor);
      virtual; abstract;
    function Description: string; virtual; abstract;
  end;

  TBuiltinText = class(TPlotText)
    function TextWidth(const S: UnicodeString): Integer; override;
    function LineHeight: Integer; override;
    procedure Draw(Canvas: TFPCustomCanvas; X, Y: Integer; const S: UnicodeString; const Colour: TFPColor); override;
    function Description: string; override;
  end;

  TFreeTypeText = class(TPlotText)
    Font: TFreeTypeFont;
    Target: TFPCustomCanvas;
    FileName: string;
    Ascent, Height: Integer;
    constructor Create(const AFileName: string; ACanvas: TFPCustomCanvas);
    destructor Destroy; override;
    function TextWidth(const S: UnicodeString): Integer; override;
    function LineHeight: Integer; override;
    procedure Draw(Canvas: TFPCustomCanvas; X, Y: Integer; const S: UnicodeString; const Colour: TFPColor); override;
    function Description: string; override;
  end;

function TBuiltinText.TextWidth(const S: UnicodeString): Integer;
begin
  Result := Length(S) * BuiltinGlyphWidth;
end;

function TBuiltinText.LineHeight: Integer;
begin
  Result := BuiltinGlyphHeight;
end;

function GlyphIndex(Code: Word): Integer;
var
  k: Integer;
begin
  for k := 0 to BuiltinGlyphCount - 1 do
    if BuiltinGlyphs[k].Code = Code then
      Exit(k);
  Result := GlyphIndex(Ord('?'));
end;

procedure TBuiltinText.Draw(Canvas: TFPCustomCanvas; X, Y: Integer; const S: UnicodeString; const Colour: TFPColor);
var
  k, g, row, col, px, py: Integer;
begin
  for k := 1 to Length(S) do
  begin
    g := GlyphIndex(Ord(S[k]));
    for row := 0 to BuiltinGlyphHeight - 1 do
      for col := 0 to BuiltinGlyphWidth - 1 do
        if (BuiltinGlyphs[g].Rows[row] and ($80 shr col)) <> 0 then
        begin
          px := X + (k - 1) * BuiltinGlyphWidth + col;
          py := Y + row;
          if (px >= 0) and (py >= 0) and (px < Canvas.Width) and (py < Canvas.Height) then
            Canvas.Colors[px, py] := Colour;
        end;
  end;
end;

function TBuiltinText.Description: string;
begin
  Result := 'встроенный';
end;

constructor TFreeTypeText.Create(const AFileName: string; ACanvas: TFPCustomCanvas);
begin
  inherited Create;
  FileName := AFileName;
  Target := ACanvas;
  Font := TFreeTypeFont.Create;
  Font.Name := AFileName;
  Font.Size := 9;
  Font.AntiAliased := True;
  Target.Font := Font;
  { the font is loaded here, so that a font that cannot be read fails now and not while drawing }
  Ascent := Target.GetTextHeight(UnicodeString('ÅЙgy'));
  Height := Ascent + Ascent div 3;
end;

destructor TFreeTypeText.Destroy;
begin
  Font.Free;
  inherited Destroy;
end;

function TFreeTypeText.TextWidth(const S: UnicodeString): Integer;
begin
  Result := Target.GetTextWidth(S);
end;

function TFreeTypeText.LineHeight: Integer;
begin
  Result := Height;
end;

procedure TFreeTypeText.Draw(Canvas: TFPCustomCanvas; X, Y: Integer; const S: UnicodeString; const Colour: TFPColor);
begin
  Font.FPColor := Colour;
  Canvas.TextOut(X, Y + Ascent, S);
end;

function TFreeTypeText.Description: string;
begin
  Result := 'FreeType, ' + FileName;
end;

{ FreeType with the font of TQRT_PLOT_FONT or DejaVu Sans, else the built-in font. }
function ChooseText(Canvas: TFPCustomCanvas): TPlotText;
var
  fileName: string;
  k: Integer;
begin
  fileName := PlotFontFile;
  if fileName = '' then
    for k := 0 to High(DefaultFontFiles) do
      if FileExists(DefaultFontFiles[k]) then
      begin
        fileName := DefaultFontFiles[k];
        Break;
      end;
  if (fileName <> '') and FileExists(fileName) then
    for k := 0 to High(FreeTypeLibraries) do
      if TryInitializeFreetype(UnicodeString(FreeTypeLibraries[k])) <> 0 then
      begin
        try
          InitEngine;
          Exit(TFreeTypeText.Create(fileName, Canvas));
        except
          { a library or font that does not work: the built-in font draws the text }
        end;
        Break;
      end;
  Result := TBuiltinText.Create;
end;

{ --- The picture ------------------------------------------------------------------------------------- }

procedure WritePlot(const FileName, Title: string; Data: TPlotData; Width, Height: Integer;
  TimeFrom, TimeTo: Double; out Font: string);
const
  MarkLength = 6;
var
  image: TFPMemoryImage;
  canvas: TFPImageCanvas;
  writer: TFPWriterPNG;
  text: TPlotText;
  left, right, top, bottom, x, y, c, k, w, legendW, legendH, lx, ly: Integer;
  lo, hi, v, step, first, tick, span: Double;
  black, grid, frame, white, mark: TFPColor;
  label_: UnicodeString;
  havePrev: Boolean;
  px, py, qx, qy: Integer;

  function XOf(t: Double): Integer;
  begin
    Result := left + Round((t - TimeFrom) / (TimeTo - TimeFrom) * (right - left));
  end;

  function YOf(value: Double): Integer;
  begin
    Result := bottom - Round((value - lo) / (hi - lo) * (bottom - top));
  end;

  procedure Line(x1, y1, x2, y2: Integer; const Colour: TFPColor);
  begin
    canvas.Pen.FPColor := Colour;
    canvas.Line(x1, y1, x2, y2);
  end;

begin
  image := TFPMemoryImage.Create(Width, Height);
  canvas := TFPImageCanvas.Create(image);
  writer := TFPWriterPNG.Create;
  text := nil;
  try
    text := ChooseText(canvas);
    Font := text.Description;
    black := Rgb(0, 0, 0);
    white := Rgb(255, 255, 255);
    grid := Rgb(225, 225, 225);
    frame := Rgb(90, 90, 90);
    mark := Rgb(200, 0, 0);
    canvas.Brush.FPColor := white;
    canvas.Brush.Style := bsSolid;
    canvas.Pen.Style := psSolid;
    canvas.FillRect(0, 0, Width - 1, Height - 1);

    { the range of the values, a little wider than they are }
    lo := Infinity;
    hi := -Infinity;
    for c := 0 to High(Data.Curves) do
      for k := 0 to Data.Curves[c].Count - 1 do
      begin
        v := Data.Curves[c].Values[k];
        if not IsNan(v) and not IsInfinite(v) then
        begin
          lo := Min(lo, v);
          hi := Max(hi, v);
        end;
      end;
    if lo > hi then
    begin
      lo := 0;
      hi := 1;
    end;
    span := hi - lo;
    if span <= Max(Abs(lo), Abs(hi)) * 1E-12 then
    begin
      span := Max(Abs(lo) * 0.1, 1);
      lo := lo - span / 2;
      hi := hi + span / 2;
    end
    else
    begin
      lo := lo - span * 0.04;
      hi := hi + span * 0.04;
    end;

    { the margins: the value labels on the left, the time labels and the marks below, the title above }
    NiceTicks(lo, hi, Max(2, (Height - 80) div 45), step, first);
    w := 0;
    tick := first;
    while tick <= hi + step * 1E-9 do
    begin
      w := Max(w, text.TextWidth(UnicodeString(TickText(tick, step))));
      tick := tick + step;
    end;
    left := w + 16;
    right := Width - 20;
    top := text.LineHeight * 2 + 6;
    bottom := Height - text.LineHeight * 2 - MarkLength - 14;
    if (right - left < 20) or (bottom - top < 20) then
    begin
      left := 0;
      right := Width - 1;
      top := 0;
      bottom := Height - 1;
    end;

    { grid and value ticks }
    tick := first;
    while tick <= hi + step * 1E-9 do
    begin
      y := YOf(tick);
      Line(left + 1, y, right - 1, y, grid);
      Line(left - 4, y, left, y, frame);
      label_ := UnicodeString(TickText(tick, step));
      text.Draw(canvas, left - 7 - text.TextWidth(label_), y - text.LineHeight div 2, label_, black);
      tick := tick + step;
    end;
    NiceTicks(TimeFrom, TimeTo, Max(2, (Width - 100) div 90), step, first);
    tick := first;
    while tick <= TimeTo + step * 1E-9 do
    begin
      x := XOf(tick);
      Line(x, top + 1, x, bottom - 1, grid);
      Line(x, bottom, x, bottom + 4, frame);
      label_ := UnicodeString(TickText(tick, step));
      text.Draw(canvas, x - text.TextWidth(label_) div 2, bottom + MarkLength + 6, label_, black);
      tick := tick + step;
    end;
    label_ := 't';
    text.Draw(canvas, right - text.TextWidth(label_), bottom + MarkLength + 8 + text.LineHeight, label_, black);
    label_ := UTF8Decode(Title);
    text.Draw(canvas, left, 4, label_, black);

    { the curves, broken where a curve has no value; two pixels wide }
    for c := 0 to High(Data.Curves) do
    begin
      havePrev := False;
      px := 0;
      py := 0;
      for k := 0 to Data.Curves[c].Count - 1 do
      begin
        v := Data.Curves[c].Values[k];
        if IsNan(v) or IsInfinite(v) then
        begin
          havePrev := False;
          Continue;
        end;
        qx := XOf(Data.Curves[c].Times[k]);
        qy := YOf(v);
        with CurveColours[c mod 8] do
          if havePrev then
          begin
            Line(px, py, qx, qy, Rgb(R, G, B));
            Line(px, py + 1, qx, qy + 1, Rgb(R, G, B));
          end
          else
          begin
            canvas.Colors[qx, qy] := Rgb(R, G, B);
          end;
        px := qx;
        py := qy;
        havePrev := True;
      end;
    end;

    { the frame, then the events as marks below the time axis }
    canvas.Brush.Style := bsClear;
    canvas.Pen.FPColor := frame;
    canvas.Rectangle(left, top, right, bottom);
    for k := 0 to High(Data.EventTimes) do
      if (Data.EventTimes[k] >= TimeFrom) and (Data.EventTimes[k] <= TimeTo) then
      begin
        x := XOf(Data.EventTimes[k]);
        Line(x, bottom + 1, x, bottom + MarkLength, mark);
      end;

    { the legend in the upper right corner }
    if Length(Data.Names) > 0 then
    begin
      legendW := 0;
      for c := 0 to High(Data.Names) do
        legendW := Max(legendW, text.TextWidth(UTF8Decode(Data.Names[c])));
      legendW := legendW + 38;
      legendH := Length(Data.Names) * (text.LineHeight + 3) + 8;
      lx := Max(left + 2, right - legendW - 8);
      ly := top + 8;
      canvas.Brush.Style := bsSolid;
      canvas.Brush.FPColor := white;
      canvas.Pen.FPColor := frame;
      canvas.Rectangle(lx, ly, lx + legendW, ly + legendH);
      for c := 0 to High(Data.Names) do
      begin
        y := ly + 5 + c * (text.LineHeight + 3);
        with CurveColours[c mod 8] do
        begin
          Line(lx + 6, y + text.LineHeight div 2, lx + 26, y + text.LineHeight div 2, Rgb(R, G, B));
          Line(lx + 6, y + text.LineHeight div 2 + 1, lx + 26, y + text.LineHeight div 2 + 1, Rgb(R, G, B));
        end;
        text.Draw(canvas, lx + 32, y, UTF8Decode(Data.Names[c]), black);
      end;
    end;

    writer.WordSized := False;
    writer.UseAlpha := False;
    writer.Indexed := False;
    image.SaveToFile(FileName, writer);
  finally
    writer.Free;
    canvas.Free;
    text.Free;
    image.Free;
  end;
end;

initialization
  PlotFontFile := GetEnvironmentVariable('TQRT_PLOT_FONT');
end.
