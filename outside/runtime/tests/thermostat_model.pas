{ The thermostat as the generator describes a hybrid model to the runtime, written by hand: a
  temperature T of the hybrid class, heated in state On (T' = (Tout - T)/tau + P) and cooled in state
  Off (T' = (Tout - T)/tau), switched off when T > Thigh and on when T < Tlow, each switch counted in
  n. The run suite starts it through TqrtMain like a generated model program and checks its results
  and events files against the analytical switch times. }
program thermostat_model;

{$mode objfpc}{$H+}

uses
  Math, tqrt_base, tqrt_run;

{ Slots: R[0] Tout, R[1] tau, R[2] P, R[3] Tlow, R[4] Thigh, R[5] T, R[6] T'; Iv[0] n. }

procedure InitParameters;
begin
  R[0] := 10;
  R[1] := 10;
  R[2] := 2;
  R[3] := 19;
  R[4] := 21;
end;

procedure InitVariables;
begin
  R[5] := 15;
  Iv[0] := 0;
end;

{ One block with an alternative per mode; a mode without definition holds T. }
procedure Evaluate;
begin
  if ActOn[0] then
    R[6] := (R[0] - R[5]) / R[1] + R[2]
  else if ActOn[1] then
    R[6] := (R[0] - R[5]) / R[1]
  else
    R[6] := 0;
end;

procedure Crossings(var z, s: TRealVector);
begin
  z[0] := R[5] - R[4]; { T > Thigh }
  s[0] := Max(Abs(R[5]), Abs(R[4]));
  z[1] := R[3] - R[5]; { T < Tlow }
  s[1] := Max(Abs(R[3]), Abs(R[5]));
end;

function WhenSwitchOff: Boolean; begin Result := Rel[0]; end;
function WhenSwitchOn: Boolean; begin Result := Rel[1]; end;
procedure Count; begin Iv[0] := Iv[0] + 1; end;

procedure Describe(var D: TModelDescription);
const
  Vars: array[0..7] of TVarDesc = (
    (Name: 'Tout'; Kind: skReal; Slot: 0; Rows: 1; Cols: 1; Role: vrParameter; Column: False; Act: -1),
    (Name: 'tau'; Kind: skReal; Slot: 1; Rows: 1; Cols: 1; Role: vrParameter; Column: False; Act: -1),
    (Name: 'P'; Kind: skReal; Slot: 2; Rows: 1; Cols: 1; Role: vrParameter; Column: False; Act: -1),
    (Name: 'Tlow'; Kind: skReal; Slot: 3; Rows: 1; Cols: 1; Role: vrParameter; Column: False; Act: -1),
    (Name: 'Thigh'; Kind: skReal; Slot: 4; Rows: 1; Cols: 1; Role: vrParameter; Column: False; Act: -1),
    (Name: 'T'; Kind: skReal; Slot: 5; Rows: 1; Cols: 1; Role: vrState; Column: True; Act: -1),
    (Name: 'T'''; Kind: skReal; Slot: 6; Rows: 1; Cols: 1; Role: vrAlgebraic; Column: False; Act: -1),
    (Name: 'n'; Kind: skInt; Slot: 0; Rows: 1; Cols: 1; Role: vrDiscrete; Column: True; Act: -1));
  States: array[0..0] of TStateDesc = ((Slot: 5; Derivative: 6));
  Relations: array[0..1] of TRelationDesc = ((Op: roStrict; Text: 'T > Thigh'), (Op: roStrict; Text: 'T < Tlow'));
  Charts: array[0..0] of TChartDesc = (
    (Name: 'model'; FirstNode: 0; NodeCount: 3; Initial: 0; Holder: -1; Root: True));
  Acts: array[0..1] of TActivityDesc = (
    (Name: 'On'; Node: 1; Activate: nil; SubChart: -1),
    (Name: 'Off'; Node: 2; Activate: nil; SubChart: -1));
var
  Nodes: array[0..2] of TNodeDesc;
  Trans: array[0..2] of TTransDesc;
  k: Integer;
begin
  D.Name := 'Thermo';
  D.RealCount := 7;
  D.IntCount := 1;
  SetVarTable(D, Vars, Length(Vars));
  SetStateTable(D, States, Length(States));
  SetBlockTable(D, [], 0, [], 0);
  D.InitParameters := @InitParameters;
  D.InitVariables := @InitVariables;
  D.Evaluate := @Evaluate;
  SetRelationTable(D, Relations, Length(Relations));
  D.Crossings := @Crossings;
  for k := 0 to 2 do
  begin
    Nodes[k] := Default(TNodeDesc);
    Nodes[k].Chart := 0;
    Nodes[k].Kind := ndState;
    Nodes[k].Activity := k - 1;
    Nodes[k].FirstTrans := k;
    Nodes[k].TransCount := 1;
    Trans[k] := Default(TTransDesc);
    Trans[k].Signal := -1;
    Trans[k].From := k;
  end;
  Nodes[0].Kind := ndInitial;
  Nodes[0].Name := '_InitState';
  Nodes[1].Name := 'On';
  Nodes[2].Name := 'Off';
  Trans[0].Name := '_InitTran';
  Trans[0].To_ := 1;
  Trans[1].Name := 'SwitchOff';
  Trans[1].To_ := 2;
  Trans[1].When := @WhenSwitchOff;
  Trans[1].Actions := @Count;
  Trans[2].Name := 'SwitchOn';
  Trans[2].To_ := 1;
  Trans[2].When := @WhenSwitchOn;
  Trans[2].Actions := @Count;
  SetChartTables(D, Charts, 1, Nodes, 3, Trans, 3, Acts, 2);
end;

begin
  TqrtMain(@Describe);
end.
