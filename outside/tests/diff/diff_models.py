"""The models of the differential test: each one a model text for the chain and the same equations
as Python functions for the oracle, written from one description so that both sides integrate the
same numbers (coefficients are printed with six decimals and read back from that text).

A program is one model program of the chain; random systems of a set share one program, each a
component instance of a class of its own, so that a set costs one compile.
"""

import math
import os
import random
import re

from diff_oracle import System, Transition

MODELS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "models")


class Program:
    def __init__(self, name, text, settings, systems, t_end, step, oracle, stiff=False):
        """stiff: the run must switch to the stiff method, and its values are held to the bound of a
        second-order method (STIFF_FACTOR)."""
        self.name = name
        self.text = text
        self.settings = settings  # lines of the settings file
        self.systems = systems
        self.t_end = t_end
        self.step = step  # output step
        self.oracle = oracle  # (method, rtol, atol)
        self.stiff = stiff  # the run must switch to the stiff method

    def times(self):
        return [round(k * self.step, 12) for k in range(int(round(self.t_end / self.step)) + 1)]


CONTINUOUS_ORACLE = ("DOP853", 1e-11, 1e-13)
# The stiff method is of order two: its global error grows as the tolerance to the power 2/3, about
# a hundred times the tolerance at RelTol=1e-8 on the chain below (measured against Radau at
# rtol=1e-12: 1.2e-6 at 1e-8, 1.0e-7 at 1e-10), so the factor of the bound is 500 there, not 50.
CONTINUOUS_FACTOR, STIFF_FACTOR = 50, 500
STIFF_ORACLE = ("Radau", 1e-10, 1e-14)
REL_TOL, ABS_TOL = 1e-8, 1e-10


def settings(t_end, step, columns, abs_tol=ABS_TOL):
    lines = ["[MODEL]", "StopTime=%g" % t_end, "OutputStep=%g" % step, "RelTol=%g" % REL_TOL, "AbsTol=%g" % abs_tol]
    lines += ["[OUTPUT]", "Plot=0"]  # the values are compared, not their picture
    lines += ["Var%d=%s" % (k + 1, c) for k, c in enumerate(columns)]
    return lines


# --- Expressions written once for both sides ---------------------------------------------------------

def number(c):
    return "%.6f" % c


def polynomial(terms):
    """A sum of (coefficient, factor) terms in the modeling language's syntax, which Python reads too
    once the names are mapped; a factor is a product of names or "" for a constant."""
    out = ""
    for c, factor in terms:
        c = float(number(c))
        if c == 0:
            continue
        body = number(abs(c)) + ("*" + factor if factor else "")
        out += ("-" if c < 0 else "") + body if not out else (" - " if c < 0 else " + ") + body
    return out or "0"


def python_function(expressions, names):
    """f(t, y) evaluating the expressions with names[i] standing for y[i]."""
    index = {n: i for i, n in enumerate(names)}
    code = []
    for e in expressions:
        e = re.sub(r"\b([A-Za-z_]\w*)\b(?!\s*\()", lambda m: "y[%d]" % index[m.group(1)] if m.group(1) in index
                   else ("t" if m.group(1) == "Time" else m.group(1)), e)
        code.append(e.replace("sin(", "math.sin("))
    return eval("lambda t, y: [" + ", ".join(code) + "]", {"math": math})


def continuous_class(name, names, y0, expressions):
    lines = ["  continuous class %s is" % name]
    lines += ["    %s: double := %s;" % (n, number(v)) for n, v in zip(names, y0)]
    lines.append("    equations {")
    lines += ["      %s' = %s;" % (n, e) for n, e in zip(names, expressions)]
    lines += ["      unknown %s;" % ", ".join(names), "    };", "  end %s;" % name]
    return lines


def composite(package, classes, instances):
    lines = ["package %s is" % package, ""]
    for c in classes:
        lines += c + [""]
    lines.append("  continuous class Model is")
    lines += ["    static %s: %s;" % (i, c) for i, c in instances]
    lines += ["    equations {", "      unknown ;", "    };", "  end Model;", "", "  static model: Model;", "",
              "end %s;" % package, ""]
    return "\n".join(lines)


# --- Random systems ------------------------------------------------------------------------------

def orthogonal(rng, n):
    rows = []
    while len(rows) < n:
        v = [rng.gauss(0, 1) for _ in range(n)]
        for r in rows:
            d = sum(a * b for a, b in zip(v, r))
            v = [a - d * b for a, b in zip(v, r)]
        norm = math.sqrt(sum(a * a for a in v))
        if norm > 1e-3:
            rows.append([a / norm for a in v])
    return rows


def stable_matrix(rng, n):
    """Q D Qᵀ with D block-diagonal: real eigenvalues in [-5, -0.1] and pairs α ± βi, β ≤ 3."""
    d = [[0.0] * n for _ in range(n)]
    k = 0
    while k < n:
        a = rng.uniform(-5, -0.1)
        if k + 1 < n and rng.random() < 0.6:
            b = rng.uniform(0.2, 3)
            d[k][k] = d[k + 1][k + 1] = a
            d[k][k + 1], d[k + 1][k] = b, -b
            k += 2
        else:
            d[k][k] = a
            k += 1
    q = orthogonal(rng, n)
    return [[sum(q[i][p] * d[p][r] * q[j][r] for p in range(n) for r in range(n)) for j in range(n)]
            for i in range(n)]


def linear_system(rng, n):
    a = stable_matrix(rng, n)
    b = [rng.uniform(-1, 1) for _ in range(n)]
    names = ["x%d" % (i + 1) for i in range(n)]
    expressions = [polynomial([(a[i][j], names[j]) for j in range(n)] + [(b[i], "sin(Time)")]) for i in range(n)]
    return names, [rng.uniform(-1, 1) for _ in range(n)], expressions


def polynomial_system(rng, n):
    """Degree three, bounded by construction: a linear part, energy-neutral quadratic couplings
    (q·xj·xk in xi' with -q·xi·xk in xj') and a cubic damping -c·xi³ that outgrows the rest."""
    names = ["x%d" % (i + 1) for i in range(n)]
    terms = [[(0.8 * rng.uniform(-1, 1), names[j]) for j in range(n)] for _ in range(n)]
    for _ in range(n):
        i, j = rng.sample(range(n), 2)
        k = rng.randrange(n)
        q = float(number(rng.uniform(-1, 1)))
        terms[i].append((q, "%s*%s" % (names[j], names[k])))
        terms[j].append((-q, "%s*%s" % (names[i], names[k])))
    for i in range(n):
        terms[i].append((-rng.uniform(0.5, 1.5), "%s*%s*%s" % (names[i], names[i], names[i])))
        terms[i].append((rng.uniform(-0.5, 0.5), ""))
    # One factor per term: merge the quadratic terms that landed on the same product.
    merged = []
    for row in terms:
        sums = {}
        for c, f in row:
            f = "*".join(sorted(f.split("*"))) if f else f
            sums[f] = sums.get(f, 0.0) + float(number(c))
        merged.append(polynomial([(c, f) for f, c in sorted(sums.items())]))
    return names, [rng.uniform(-1.5, 1.5) for _ in range(n)], merged


def random_set(package, count, seed, make, t_end=10.0, step=0.1):
    rng = random.Random(seed)
    classes, instances, systems, columns = [], [], [], []
    for k in range(1, count + 1):
        names, y0, expressions = make(rng, rng.randint(2, 6) if make is linear_system else rng.randint(2, 4))
        y0 = [float(number(v)) for v in y0]
        classes.append(continuous_class("S%d" % k, names, y0, expressions))
        instances.append(("s%d" % k, "S%d" % k))
        cols = ["s%d.%s" % (k, n) for n in names]
        columns += cols
        systems.append(System(cols, y0, [python_function(expressions, names)]))
    return Program(package.lower(), composite(package, classes, instances), settings(t_end, step, columns), systems, t_end,
                   step, CONTINUOUS_ORACLE)


# --- The reference models ---------------------------------------------------------------------------

def reference_text(name):
    with open(os.path.join(MODELS, name, "model.tql"), encoding="utf-8") as f:
        return f.read()


def pendulum():
    f = lambda t, y: [y[1], -9.81 / 1 * math.sin(y[0])]
    s = System(["phi", "phi'"], [0.1, 0.0], [f], outputs={"x": lambda t, y: 1 * math.sin(y[0])})
    return Program("pendulum", reference_text("pendulum"), settings(20, 0.01, ["phi", "phi'", "x"]), [s], 20, 0.01,
                   CONTINUOUS_ORACLE)


def rlc():
    f = lambda t, y: [(1 - 1 * y[0] - y[1]) / 1, y[0] / 1]
    s = System(["ind.i", "cap.v"], [0.0, 0.0], [f], outputs={"vc": lambda t, y: y[1]})
    return Program("rlc", reference_text("rlc"), settings(10, 0.01, ["ind.i", "cap.v", "vc"]), [s], 10, 0.01,
                   CONTINUOUS_ORACLE)


def thermostat():
    heat = lambda t, y: [(10 - y[0]) / 10 + 2]
    cool = lambda t, y: [(10 - y[0]) / 10]
    s = System(["T"], [15.0], [heat, cool], {
        0: [Transition("SwitchOff", lambda t, y: y[0] - 21, +1, 1)],
        1: [Transition("SwitchOn", lambda t, y: y[0] - 19, -1, 0)]}, chart="model")
    return Program("thermostat", reference_text("thermostat"), settings(20, 0.1, ["T"]), [s], 20, 0.1,
                   CONTINUOUS_ORACLE)


def ball():
    fall = lambda t, y: [y[1], -9.81]
    s = System(["h", "v"], [10.0, 0.0], [fall], {
        0: [Transition("Bounce", lambda t, y: y[0], -1, 0, lambda y: [y[0], -0.8 * y[1]])]}, chart="model")
    return Program("ball", reference_text("ball"), settings(10, 0.01, ["h", "v"]), [s], 10, 0.01, CONTINUOUS_ORACLE)


# --- The stiff set -------------------------------------------------------------------------------------

def robertson():
    names = ["y1", "y2", "y3"]
    expressions = [polynomial([(-0.04, "y1"), (1e4, "y2*y3")]),
                   polynomial([(0.04, "y1"), (-1e4, "y2*y3"), (-3e7, "y2*y2")]),
                   polynomial([(3e7, "y2*y2")])]
    text = composite("Robertson", [continuous_class("Kinetics", names, [1, 0, 0], expressions)], [("r", "Kinetics")])
    cols = ["r." + n for n in names]
    s = System(cols, [1.0, 0.0, 0.0], [python_function(expressions, names)])
    return Program("robertson", text, settings(40, 0.4, cols, 1e-12), [s], 40, 0.4, STIFF_ORACLE, True)


def stiff_chain():
    """Five first-order lags in a row, time constants 1 s down to 0.1 ms, driven by sin(t)."""
    rates = [1, 10, 100, 1000, 10000]
    names = ["x%d" % (i + 1) for i in range(len(rates))]
    expressions = [polynomial([(rates[0], "sin(Time)"), (-rates[0], names[0])])]
    expressions += [polynomial([(r, names[i - 1]), (-r, names[i])]) for i, r in enumerate(rates) if i > 0]
    text = composite("Chain", [continuous_class("Lags", names, [0] * len(names), expressions)], [("c", "Lags")])
    cols = ["c." + n for n in names]
    s = System(cols, [0.0] * len(names), [python_function(expressions, names)])
    return Program("chain", text, settings(10, 0.1, cols), [s], 10, 0.1, STIFF_ORACLE, True)


# --- Random two-mode systems with hysteresis -------------------------------------------------------

def two_mode_system(rng, k):
    """x' = A1 x until c·x rises above h, then x' = A2 x until c·x falls below -h: a slowly growing
    and a damped rotation, so that the switching goes on."""
    names = ["x1", "x2"]
    modes, texts = [], []
    for sigma in (rng.uniform(0, 0.15), rng.uniform(-0.4, -0.1)):
        w = rng.uniform(1, 3)
        a = [[sigma + 0.3 * rng.uniform(-1, 1), w + 0.3 * rng.uniform(-1, 1)],
             [-w + 0.3 * rng.uniform(-1, 1), sigma + 0.3 * rng.uniform(-1, 1)]]
        expressions = [polynomial([(a[i][j], names[j]) for j in range(2)]) for i in range(2)]
        modes.append(python_function(expressions, names))
        texts.append(expressions)
    angle = rng.uniform(0, 2 * math.pi)
    c = [float(number(math.cos(angle))), float(number(math.sin(angle)))]
    h = float(number(rng.uniform(0.2, 0.6)))
    y0 = [float(number(rng.uniform(-1.2, 1.2))), float(number(rng.uniform(-1.2, 1.2)))]
    level = polynomial([(c[0], "x1"), (c[1], "x2")])
    z = lambda t, y: c[0] * y[0] + c[1] * y[1]
    lines = ["  hybrid class H%d is" % k] + ["    %s: double := %s;" % (n, number(v)) for n, v in zip(names, y0)]
    for m, expressions in zip(("M1", "M2"), texts):
        lines += ["    local continuous class %s is" % m, "      equations {"]
        lines += ["        %s' = %s;" % (n, e) for n, e in zip(names, expressions)]
        lines += ["        unknown x1, x2;", "      };", "    end %s;" % m]
    lines += ["    bchart {", "      initial state _InitState;", "      state A do M1;", "      state B do M2;",
              "      transition _InitTran from _InitState to A;",
              "      transition Up from A to B when %s > %s;" % (level, number(h)),
              "      transition Down from B to A when %s < %s;" % (level, number(-h)),
              "    };", "  end H%d;" % k]
    cols = ["s%d.%s" % (k, n) for n in names]
    s = System(cols, y0, modes, {0: [Transition("Up", lambda t, y: z(t, y) - h, +1, 1)],
                                 1: [Transition("Down", lambda t, y: z(t, y) + h, -1, 0)]}, chart="model.s%d" % k)
    return lines, s, [lambda t, y: z(t, y) - h, lambda t, y: z(t, y) + h]


def hybrid_set(count, seed, t_end=10.0, step=0.1, well_posed=None):
    """The random two-mode systems; a drawn system whose crossing functions graze a threshold is
    drawn again (well_posed decides), since such a crossing has no well-defined time."""
    rng = random.Random(seed)
    classes, instances, systems, columns = [], [], [], []
    k = 1
    while k <= count:
        lines, s, levels = two_mode_system(rng, k)
        if well_posed is not None and not well_posed(s, t_end, levels):
            continue
        classes.append(lines)
        instances.append(("s%d" % k, "H%d" % k))
        systems.append(s)
        columns += s.columns
        k += 1
    return Program("switching", composite("Switching", classes, instances), settings(t_end, step, columns), systems,
                   t_end, step, CONTINUOUS_ORACLE)
