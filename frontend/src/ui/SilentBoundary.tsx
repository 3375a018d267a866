import { Component, type ErrorInfo, type ReactNode } from "react";
import { reportCrash } from "../lib/telemetry/crash-report";

/** Around an optional region: a crash inside is reported and the region renders nothing. */
export class SilentBoundary extends Component<{ name?: string; children?: ReactNode }, { crashed: boolean }> {
  override state = { crashed: false };

  static getDerivedStateFromError() {
    return { crashed: true };
  }

  override componentDidCatch(error: Error, info: ErrorInfo) {
    reportCrash(error, { boundary: this.props.name ?? "silent", componentStack: info.componentStack });
  }

  override render() {
    return this.state.crashed ? null : this.props.children;
  }
}
