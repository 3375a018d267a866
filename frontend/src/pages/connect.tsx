import "../styles/core.css";
import { ConnectPage } from "../screens/ConnectPage/ConnectPage";
import { mountPage } from "./mount";

mountPage(<ConnectPage />);
