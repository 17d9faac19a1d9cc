"""The independent side of the differential test: the same equations integrated in Python.

A system is a set of modes (right-hand sides over the state vector) and, per mode, the transitions
that leave it on a crossing (a function that changes sign in a given direction) with a reset of the
state. SciPy's solve_ivp is the oracle, restarted at each terminal event; without SciPy a classic
fourth-order Runge-Kutta loop in plain Python takes its place, its events found by bisection on the
step.
"""

try:
    from scipy.integrate import solve_ivp
    HAVE_SCIPY = True
except ImportError:  # the fallback oracle
    HAVE_SCIPY = False
SCIPY_INSTALLED = HAVE_SCIPY

RK4_STEP = 1e-4


class Transition:
    def __init__(self, name, crossing, direction, target, reset=None):
        self.name = name
        self.crossing = crossing  # z(t, y): the transition fires where z crosses zero
        self.direction = direction  # +1 from below, -1 from above
        self.target = target
        self.reset = reset or (lambda y: list(y))


class System:
    """One system of a model program: the columns of its states in the results table, their start
    values, its modes and transitions, and columns computed from the state (outputs)."""

    def __init__(self, columns, y0, modes, transitions=None, outputs=None, chart=None):
        self.columns = columns
        self.y0 = list(y0)
        self.modes = modes  # list of f(t, y) -> list
        self.transitions = transitions or {}  # mode index -> [Transition]
        self.outputs = outputs or {}  # column -> g(t, y)
        self.chart = chart  # the chart's path in the events table


class Trajectory:
    def __init__(self):
        self.values = {}  # output time -> list of values (states then outputs)
        self.events = []  # (time, transition name)


def _record(system, traj, t, y):
    traj.values[t] = list(y) + [g(t, y) for g in system.outputs.values()]


def _scipy_run(system, times, t_end, method, rtol, atol, watched=()):
    """watched: functions w(t, y, f) of the state and the mode's right-hand side, whose zeros are
    recorded in traj.watched as (t, y, mode)."""
    traj = Trajectory()
    traj.watched = []
    t0, y, mode = 0.0, list(system.y0), 0
    pending = sorted(times)
    while True:
        leaving = system.transitions.get(mode, [])
        events = []
        for tr in leaving:
            def event(t, y, tr=tr):
                return tr.crossing(t, y)
            event.terminal = True
            event.direction = tr.direction
            events.append(event)
        f = system.modes[mode]
        for w in watched:
            def watch(t, y, w=w):
                return w(t, y, f)
            events.append(watch)
        sol = solve_ivp(lambda t, y: f(t, y), (t0, t_end), y, method=method, rtol=rtol, atol=atol,
                        dense_output=True, events=events or None)
        for k in range(len(leaving), len(events)):
            traj.watched += [(float(te), [float(v) for v in ye], mode)
                             for te, ye in zip(sol.t_events[k], sol.y_events[k])]
        if not sol.success and sol.status != 1:
            raise RuntimeError("solve_ivp failed: " + sol.message)
        t_stop = sol.t[-1]
        while pending and pending[0] <= t_stop + 1e-12:
            t = pending.pop(0)
            _record(system, traj, t, [float(v) for v in sol.sol(min(t, t_stop))])
        if sol.status != 1:
            return traj
        fired = min((sol.t_events[k][0], k) for k in range(len(leaving)) if len(sol.t_events[k]))
        k = fired[1]
        te, ye = float(sol.t_events[k][0]), [float(v) for v in sol.y_events[k][0]]
        tr = leaving[k]
        traj.events.append((te, tr.name))
        t0, y, mode = te, tr.reset(ye), tr.target


def _rk4_step(f, t, y, h):
    k1 = f(t, y)
    k2 = f(t + h / 2, [a + h / 2 * b for a, b in zip(y, k1)])
    k3 = f(t + h / 2, [a + h / 2 * b for a, b in zip(y, k2)])
    k4 = f(t + h, [a + h * b for a, b in zip(y, k3)])
    return [a + h / 6 * (b + 2 * c + 2 * d + e) for a, b, c, d, e in zip(y, k1, k2, k3, k4)]


def _crossed(tr, z0, z1):
    return z0 < 0 <= z1 if tr.direction > 0 else z0 > 0 >= z1


def _rk4_run(system, times, t_end, watched=()):
    """watched as for _scipy_run, each zero located to the step's end."""
    traj = Trajectory()
    traj.watched = []
    t, y, mode = 0.0, list(system.y0), 0
    pending = sorted(times)
    if pending and pending[0] <= 0:
        _record(system, traj, pending.pop(0), y)
    while t < t_end - 1e-13:
        f = system.modes[mode]
        target = min(pending[0] if pending else t_end, t_end)
        h = min(RK4_STEP, target - t)
        y1 = _rk4_step(f, t, y, h)
        # The earliest crossing within the step, located by bisection on the step's length.
        first = None
        for tr in system.transitions.get(mode, []):
            if not _crossed(tr, tr.crossing(t, y), tr.crossing(t + h, y1)):
                continue
            lo, hi = 0.0, h
            for _ in range(60):
                mid = (lo + hi) / 2
                if _crossed(tr, tr.crossing(t, y), tr.crossing(t + mid, _rk4_step(f, t, y, mid))):
                    hi = mid
                else:
                    lo = mid
            if first is None or hi < first[0]:
                first = (hi, tr)
        if first is not None:
            hi, tr = first
            t, y = t + hi, _rk4_step(f, t, y, hi)
            traj.events.append((t, tr.name))
            y, mode = tr.reset(y), tr.target
            continue
        for w in watched:
            if (w(t, y, f) < 0) != (w(t + h, y1, f) < 0):
                traj.watched.append((t + h, y1, mode))
        t, y = t + h, y1
        if pending and abs(t - pending[0]) <= 1e-12:
            t = pending.pop(0)
            _record(system, traj, t, y)
    return traj


def integrate(system, times, t_end, method="DOP853", rtol=1e-11, atol=1e-13):
    """The system's values at the output times and its transitions up to t_end."""
    if HAVE_SCIPY:
        return _scipy_run(system, times, t_end, method, rtol, atol)
    return _rk4_run(system, times, t_end)


def oracle_name():
    if HAVE_SCIPY:
        import scipy
        return "scipy.integrate.solve_ivp (SciPy %s)" % scipy.__version__
    return "classic RK4 in pure Python, step %g (SciPy %s)" % (RK4_STEP, "set aside" if SCIPY_INSTALLED else "not installed")


def extrema_clear_of(system, t_end, levels, margin):
    """Whether every local extremum of each crossing function stays clear of zero by the margin: a
    crossing that only grazes zero has no well-defined time, so random systems with one are drawn
    again. The extrema are where the function's derivative along the flow is zero."""
    def slope(z):
        def w(t, y, f, eps=1e-7):
            return (z(t + eps, [a + eps * b for a, b in zip(y, f(t, y))]) - z(t, y)) / eps
        return w

    watched = [slope(z) for z in levels]
    if HAVE_SCIPY:
        traj = _scipy_run(system, [], t_end, "DOP853", 1e-10, 1e-12, watched)
    else:
        traj = _rk4_run(system, [], t_end, watched)
    return all(abs(z(t, y)) >= margin for t, y, _ in traj.watched for z in levels)
